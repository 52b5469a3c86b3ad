/*
 * Checks a device record's address texts before a network set sends them, and maps a family code
 * to the short caption of its list row.
 */
#include "finder/dev_info.h"

#include "finder/helpers.h"

bool HasValidSetAddresses(const TDevInfo& r) {
    auto optional = [](const std::string& s) { return s.empty() || IsValidIPv4(s); };
    return IsValidIPv4(r.szIP) && IsValidIPv4(r.szSubMask) && optional(r.szGateway) &&
           optional(r.szDnsServer) && optional(r.szDnsServer2);
}

const char* FamilyCaption(int devType) {
    switch (devType) {
        case finder_wire::kFamilyG:
            return "G";
        case finder_wire::kFamilyJ7:
            return "J7";
        case finder_wire::kFamilyJ3:
            return "J3";
        case finder_wire::kFamilyJ6:
            return "N6";
        case finder_wire::kFamilyG2:
            return "G2";
        // Code 0, which a fresh record carries, ends up here too.
        default:
            return "";
    }
}
