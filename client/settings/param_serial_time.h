#pragma once
// The PTZ serial page's list <-> value maps and the system page's clock text.
#include <optional>
#include <string>
#include <vector>

#include "client/settings/param_text.h"
#include "sdk/devproto/config_blocks.h"

// The baud list: 110 .. 57600, plus the camera's value in its place when the list lacks it, so that it
// is shown and sent back unless the user picks another.
std::vector<int> PtzBaudList(int cameraBaud);
int PtzBaudIndex(const std::vector<int>& list, int baud);  // -1 when absent

struct PtzSelection {
    int protocol = 0, baudIndex = 0, dataBitsIndex = 0, stopBitsIndex = 0, parityIndex = 0;
    std::string address;
};
// The lists' selections for a record read (baud index within PtzBaudList(record.baudRate)).
PtzSelection ShowPtz(const QV_PTZ_SERIAL_CFG& r);
// The record of Apply; nullopt ("Address range is 0 to 255!") for an address that is not 0..255 digits.
std::optional<QV_PTZ_SERIAL_CFG> BuildPtzRecord(const PtzSelection& s, const std::vector<int>& baudList);
std::string PtzLogAbout(const QV_PTZ_SERIAL_CFG& r, const TranslateFn& tr);

// "%04d.%02d.%02d.%02d.%02d.%02d" followed by zero bytes.
QV_SYSTEM_TIME_CFG SystemTimeRecord(int year, int month, int day, int hour, int minute, int second);
