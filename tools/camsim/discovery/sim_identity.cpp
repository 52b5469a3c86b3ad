// How a simulated camera's MAC and serial look in the families' answers.
#include <cstdio>

#include "tools/camsim/discovery/responder_context.h"

std::string SimHexMac(const std::string& mac) {
    std::string out;
    for (char c : mac)
        if (c != ':' && c != '-') out += static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return out;
}

bool SimMacBytes(const std::string& mac, unsigned char out[6]) {
    std::string hex = SimHexMac(mac);
    if (hex.size() != 12) return false;
    for (int i = 0; i < 6; ++i) {
        unsigned v = 0;
        if (sscanf(hex.c_str() + 2 * i, "%2x", &v) != 1) return false;
        out[i] = static_cast<unsigned char>(v);
    }
    return true;
}

void SimSerialBytes(const SimCamera& cam, unsigned char out[7]) {
    // A serial of 14 hex digits is used as it stands; otherwise one is made from the camera number.
    if (cam.serial.size() == 14) {
        bool ok = true;
        for (int i = 0; i < 7 && ok; ++i) {
            unsigned v = 0;
            ok = sscanf(cam.serial.c_str() + 2 * i, "%2x", &v) == 1;
            out[i] = static_cast<unsigned char>(v);
        }
        if (ok) return;
    }
    const unsigned char base[7] = {0x20, 0x24, 0x06, 0x00, 0x00, 0x00, 0x00};
    for (int i = 0; i < 7; ++i) out[i] = base[i];
    out[5] = static_cast<unsigned char>(cam.index >> 8);
    out[6] = static_cast<unsigned char>(cam.index & 0xFF);
}

std::string SimSerialText(const SimCamera& cam) {
    unsigned char b[7];
    SimSerialBytes(cam, b);
    char text[15];
    for (int i = 0; i < 7; ++i) snprintf(text + 2 * i, 3, "%02X", b[i]);
    return text;
}
