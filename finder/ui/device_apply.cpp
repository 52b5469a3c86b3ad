/*
 * Checks edited network settings, sends them to a device through its family's object, and works
 * out addresses that fit the PC's subnet. The two validators answer with the first field they
 * refuse. ApplyDeviceSettings repeats none of those checks: it picks the family from the old
 * record, hands over the account where the family takes one, and sends. The address helpers touch
 * no device and keep no state; they turn address texts into a new one or decline.
 */
#include "finder/ui/device_apply.h"

#include <array>

#include "finder/discovery_defaults.h"
#include "finder/discovery_set.h"
#include "finder/g2_search.h"
#include "finder/helpers.h"
#include "finder/my_search_j6.h"
#include "finder/new_search_j3.h"
#include "finder/search_g.h"
#include "finder/search_j7.h"

using namespace finder_wire;

namespace {

bool ToU32(const std::string& text, uint32_t* v) {
    std::array<uint8_t, 4> b{};
    if (!StrToIPBytes(text, &b)) return false;
    *v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
}

std::string FromU32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return IPBytesToStr(b);
}

// A lone space counts as unset just as an empty text does.
bool OptionalIPv4(const std::string& t) {
    return t.empty() || t == " " || IsValidIPv4(t);
}

}  // namespace

TSetField ValidateSetValues(const TDevInfo& r) {
    bool g2 = r.nDevType == kFamilyG2;
    if (!IsSafeCommandText(r.szName, g2)) return TSetField::Name;
    if (r.Port < 1) return TSetField::Port;
    if (!IsValidIPv4(r.szIP)) return TSetField::IP;
    if (!IsValidIPv4(r.szSubMask)) return TSetField::Mask;
    if (!OptionalIPv4(r.szGateway)) return TSetField::Gateway;
    if (!OptionalIPv4(r.szDnsServer)) return TSetField::Dns;
    if (!OptionalIPv4(r.szDnsServer2)) return TSetField::Dns2;
    return TSetField::None;
}

TSetField ValidateAccount(int devType, const std::string& user, const std::string& password) {
    bool g2 = devType == kFamilyG2;
    if (!IsSafeCommandText(user, g2)) return TSetField::User;
    if (!IsSafeCommandText(password, g2)) return TSetField::Password;
    return TSetField::None;
}

TApplyResult ApplyDeviceSettings(CDiscoverySet& set, const TDevInfo& oldRec, const TDevInfo& newRec,
                                 const std::string& user, const std::string& password) {
    TApplyResult result = TApplyResult::Unsupported;
    switch (oldRec.nDevType) {
        case kFamilyG2:
            // UpdateParams takes no account, so FUser and FPwd must be in the object before it
            // runs. J3 and J7 also read theirs from the object, while G gets the account as
            // arguments and J6 gets none.
            set.G2()->FUser = user;
            set.G2()->FPwd = password;
            set.G2()->SetActive(true);
            result =
                set.G2()->UpdateParams(newRec, oldRec) ? TApplyResult::AwaitAnswer : TApplyResult::Failed;
            break;
        case kFamilyJ6:
            set.J6()->SetActive(true);
            // The old record goes first here, but G2, J3 and G take the new one first. Both are
            // TDevInfo, so swapped arguments would still compile.
            result = set.J6()->ModifyDevParams(oldRec, newRec) ? TApplyResult::Sent : TApplyResult::Failed;
            break;
        case kFamilyJ3:
            set.J3()->SetActive(true);
            set.J3()->FUser = user;
            set.J3()->FPwd = password;
            result = set.J3()->SetJ3Params(newRec, oldRec) ? TApplyResult::Sent : TApplyResult::Failed;
            break;
        case kFamilyG:
            set.G()->SetActive(true);
            result = set.G()->SendSetCmd(user, password, newRec, oldRec) ? TApplyResult::Sent
                                                                         : TApplyResult::Failed;
            break;
        case kFamilyJ7:
            set.J7()->SetActive(true);
            set.J7()->FPwd = password;
            result = set.J7()->SetIP(newRec, oldRec.szIP) ? TApplyResult::AwaitAnswer : TApplyResult::Failed;
            break;
        default:
            break;
    }
    if (!set.Searching()) set.SetSearching(false);  // closes again what is not waiting for an answer
    return result;
}

TSuggestion SuggestAddress(const std::string& devIP, const std::string& devMask,
                           const std::string& devGateway, const std::string& pcIP, const std::string& pcMask,
                           const std::string& pcGateway) {
    TSuggestion s;
    uint32_t dev = 0, pc = 0, mask = 0xFFFFFF00u;
    if (!ToU32(devIP, &dev) || !ToU32(pcIP, &pc)) return s;
    uint32_t m = 0;
    if (ToU32(pcMask, &m) && m != 0) mask = m;
    uint32_t ip = (pc & mask) | (dev & ~mask);
    uint32_t host = ip & ~mask;
    if (ip == pc || host == 0 || host == ~mask) return s;
    s.ok = true;
    s.ip = FromU32(ip);
    s.mask = devMask;
    s.gateway = devGateway;
    uint32_t dm = 0, gw = 0;
    bool inside = ToU32(devMask, &dm) && dm != 0 && ToU32(devGateway, &gw) && (gw & dm) == (ip & dm);
    if (!inside) {
        s.mask = IsValidIPv4(pcMask) ? pcMask : FromU32(mask);
        s.gateway = pcGateway;
    }
    return s;
}

std::optional<std::string> AutoConfigAddress(const std::string& pcIP, const std::string& devIP) {
    auto third = [](const std::string& t) {
        size_t p = std::string::npos;
        for (int i = 0; i < 3; ++i) {
            p = t.find('.', p == std::string::npos ? 0 : p + 1);
            if (p == std::string::npos) return p;
        }
        return p;
    };
    size_t pc = third(pcIP), dev = third(devIP);
    if (pc == std::string::npos || dev == std::string::npos) return std::nullopt;
    // The device's part starts at its third dot, so the dot comes along: "192.168.1" + ".64". No
    // mask is consulted, whatever the real size of the subnet.
    return pcIP.substr(0, pc) + devIP.substr(dev);
}
