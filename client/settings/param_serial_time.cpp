/*
 * Converts PTZ serial settings between the camera's record and the dialog's selections, and
 * formats the log text and the clock record. ShowPtz and BuildPtzRecord are opposite directions
 * using the same index offsets, so a change to one needs its counterpart in the other. A baud
 * index has meaning only with the list it was found in.
 */
#include "client/settings/param_serial_time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/settings/param_text.h"

namespace {
// Must stay ascending, as PtzBaudList finds the insertion place by binary search.
const int kBauds[] = {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600};
}

// A positive rate missing from the table is inserted in order, so it can be shown and written
// back: 14400 goes in at index 6, between 9600 and 19200.
std::vector<int> PtzBaudList(int cameraBaud) {
    std::vector<int> list(std::begin(kBauds), std::end(kBauds));
    if (cameraBaud > 0 && std::find(list.begin(), list.end(), cameraBaud) == list.end())
        list.insert(std::upper_bound(list.begin(), list.end(), cameraBaud), cameraBaud);
    return list;
}

int PtzBaudIndex(const std::vector<int>& list, int baud) {
    const auto it = std::find(list.begin(), list.end(), baud);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Values outside the choices fall back to the first entry; 8 data bits give index 3, and a baud
// rate of 0 selects 110.
PtzSelection ShowPtz(const QV_PTZ_SERIAL_CFG& r) {
    PtzSelection s;
    s.protocol = r.protocol == 1 ? 1 : 0;
    s.address = std::to_string(r.address);
    s.baudIndex = std::max(0, PtzBaudIndex(PtzBaudList(r.baudRate), r.baudRate));
    s.dataBitsIndex = r.dataBits >= 5 && r.dataBits <= 8 ? r.dataBits - 5 : 0;
    s.stopBitsIndex = r.stopBits == 2 ? 1 : 0;
    s.parityIndex = r.parity == 1 || r.parity == 2 ? r.parity : 0;
    return s;
}

// Returns no record if the address does not parse or exceeds 255. baudList must not be empty,
// because an index outside it takes the first entry.
std::optional<QV_PTZ_SERIAL_CFG> BuildPtzRecord(const PtzSelection& s, const std::vector<int>& baudList) {
    int address = 0;
    if (!ParseDigits(s.address, &address) || address > 255) return std::nullopt;
    QV_PTZ_SERIAL_CFG r{};
    r.protocol = s.protocol == 1 ? 1 : 0;
    r.address = address;
    r.baudRate = s.baudIndex >= 0 && s.baudIndex < static_cast<int>(baudList.size()) ? baudList[s.baudIndex]
                                                                                      : baudList.front();
    r.dataBits = std::clamp(s.dataBitsIndex, 0, 3) + 5;
    r.stopBits = s.stopBitsIndex == 1 ? 2 : 1;
    r.parity = std::clamp(s.parityIndex, 0, 2);
    return r;
}

std::string PtzLogAbout(const QV_PTZ_SERIAL_CFG& r, const TranslateFn& tr) {
    static const char* const kParity[] = {"none", "ODD", "EVEN"};
    char text[512];
    // The strings tr returns live until the end of this statement, which keeps their c_str
    // pointers valid; text too long for the buffer is cut.
    std::snprintf(text, sizeof text, "%s%d %s%d %s%d %s%d %s%d, %s%s", tr("Protocol:").c_str(), r.protocol,
                  tr("Address:").c_str(), r.address, tr("Baud Rate:").c_str(), r.baudRate,
                  tr("Data Bit:").c_str(), r.dataBits, tr("Stop Bit:").c_str(), r.stopBits,
                  tr("Parity:").c_str(), tr(kParity[std::clamp(r.parity, 0, 2)]).c_str());
    return text;
}

QV_SYSTEM_TIME_CFG SystemTimeRecord(int year, int month, int day, int hour, int minute, int second) {
    QV_SYSTEM_TIME_CFG r;
    // Clears the whole record, so the bytes after the text are zero.
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.text, sizeof r.text, "%04d.%02d.%02d.%02d.%02d.%02d", year, month, day, hour, minute,
                  second);
    return r;
}
