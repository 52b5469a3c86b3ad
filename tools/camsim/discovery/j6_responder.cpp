// J6 family camera: binary search, extended-parameter and version answers, and the modify request
// that names the camera by its identity as found.
#include <cstring>
#include <mutex>

#include "tools/camsim/discovery/responder_context.h"

namespace {

// Size of the block PutIdentity writes: its last field starts at 104 and takes 24 bytes. A modify
// request holds two such blocks after the 8-byte header.
constexpr size_t kId = 128;

// Low byte first, and only the low 16 bits are kept: 9000 (0x2328) is stored as 28 23.
void Put16(std::string& d, size_t at, unsigned v) {
    d[at] = static_cast<char>(v & 0xFF);
    d[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
unsigned Get16(const std::string& d, size_t at) {
    return static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8;
}
// Copies no terminator and does not clear the rest of the field, so it relies on the zero-filled
// buffer from Header.
void PutText(std::string& d, size_t at, size_t size, const std::string& text) {
    memcpy(&d[at], text.data(), std::min(size, text.size()));
}
std::string Text(const std::string& d, size_t at, size_t size) {
    std::string f = d.substr(at, size);
    return f.substr(0, f.find('\0'));
}

std::string Header(unsigned command, size_t total) {
    std::string d(total, '\0');
    d[0] = d[1] = 0x10;
    Put16(d, 2, command);
    // The length field leaves out the 8 header bytes: a 140-byte answer states 132.
    Put16(d, 6, static_cast<unsigned>(total - 8));
    return d;
}

// RespondJ6 reads a modify request with these same offsets and SameDevice uses 88 and 96, so a
// change to the layout must be made in all three. The 16-byte address fields hold the longest
// dotted IPv4 text, 15 characters, with a zero to spare.
void PutIdentity(std::string& d, size_t at, const SimCamera& c, const SimDiscoveryExtra& x,
                 const CCodePage& cp) {
    PutText(d, at + 0, 16, c.ip);
    PutText(d, at + 16, 16, c.mask);
    PutText(d, at + 32, 16, c.gateway);
    PutText(d, at + 48, 16, c.dns);
    PutText(d, at + 64, 16, c.dns2);
    Put16(d, at + 80, static_cast<unsigned>(SimHttpPort(c)));
    Put16(d, at + 82, static_cast<unsigned>(x.ddnsPort));
    Put16(d, at + 84, static_cast<unsigned>(c.port));
    Put16(d, at + 86, 9000);
    // When the MAC does not come to 12 characters without its separators, nothing is written and
    // the bytes stay zero.
    SimMacBytes(c.mac, reinterpret_cast<unsigned char*>(&d[at + 88]));
    SimSerialBytes(c, reinterpret_cast<unsigned char*>(&d[at + 96]));
    d[at + 103] = c.dhcp ? 1 : 0;
    PutText(d, at + 104, 24, cp.FromUtf8(c.name));
}

// Only MAC and serial decide, so a camera is still found after its address or name has changed. It
// reads up to at + 102; callers check the length first. A camera whose own MAC cannot be parsed
// matches nothing.
bool SameDevice(const std::string& d, size_t at, const SimCamera& c) {
    unsigned char mac[6], serial[7];
    if (!SimMacBytes(c.mac, mac)) return false;
    SimSerialBytes(c, serial);
    return memcmp(d.data() + at + 88, mac, 6) == 0 && memcmp(d.data() + at + 96, serial, 7) == 0;
}

std::string Answer(unsigned request, const SimCamera& c, const SimDiscoveryExtra& x, const CCodePage& cp) {
    // The answer's command is the request's with the top bit set, such as 0x8F01 for 0x0F01. The
    // identity starts at 12 in the search answer but at 8 in the others.
    switch (request) {
        case 0x0F01: {
            std::string d = Header(0x8F01, 140);
            PutIdentity(d, 12, c, x, cp);
            return d;
        }
        case 0x0F0F: {
            std::string d = Header(0x8F0F, 480);
            PutIdentity(d, 8, c, x, cp);
            // The extended fields follow the identity block: 8 + 128 = 136.
            size_t e = 136;
            // The remainder keeps the text to five characters at most ("CS-99"), which leaves a
            // zero in the 6-byte field.
            PutText(d, e + 0, 6, "CS-" + std::to_string(c.index % 100));
            PutText(d, e + 6, 30, cp.FromUtf8(x.ddnsServer));
            PutText(d, e + 36, 32, "239.1.1." + std::to_string(c.index + 1));
            Put16(d, e + 68, 720);
            Put16(d, e + 70, 60);
            PutText(d, e + 72, 64, "cam" + std::to_string(c.index) + ".camsim.test");
            PutText(d, e + 136, 64, cp.FromUtf8(x.ddnsUser));
            PutText(d, e + 200, 64, cp.FromUtf8(x.ddnsPwd));
            PutText(d, e + 264, 32, "pppoe");
            PutText(d, e + 296, 32, c.mac);
            return d;
        }
        default: {
            // RespondJ6 gets here with 0x0F12 or 0x0F13. The version text fills the last 16 bytes,
            // 136 to 151.
            std::string d = Header(request | 0x8000, 152);
            PutIdentity(d, 8, c, x, cp);
            PutText(d, 136, 16, request == 0x0F12 ? x.version : x.webVersion);
            return d;
        }
    }
}

}  // namespace

void RespondJ6(CResponderContext& ctx, const SimDatagram& d) {
    const std::string& b = d.bytes;
    if (b.size() < 8 || b[0] != 0x10 || b[1] != 0x10) return;
    unsigned command = Get16(b, 2);
    std::vector<std::pair<std::string, std::string>> answers;
    std::unique_lock<std::mutex> lock(ctx.world->lock);
    for (SimCamera& cam : ctx.world->cameras) {
        SimDiscoveryExtra& x = ctx.Extra(cam.index);
        if (command == 0x0F01) {
            answers.emplace_back(cam.ip, Answer(command, cam, x, ctx.codePage));
        } else if ((command == 0x0F0F || command == 0x0F12 || command == 0x0F13) && b.size() >= 8 + kId) {
            // These requests name one device in an identity block at 8, so other cameras stay
            // silent.
            if (SameDevice(b, 8, cam)) answers.emplace_back(cam.ip, Answer(command, cam, x, ctx.codePage));
        } else if (command == 0x0F02 && b.size() >= 8 + 2 * kId && SameDevice(b, 8, cam)) {
            // The first block names the camera as it was found; the second, at 136, holds the new
            // values. Its MAC, serial and the ports at 82 and 84 are not read, so a modify cannot
            // change them. No answer is queued; the log line is the only trace.
            size_t n = 8 + kId;
            cam.ip = Text(b, n + 0, 16);
            cam.mask = Text(b, n + 16, 16);
            cam.gateway = Text(b, n + 32, 16);
            cam.dns = Text(b, n + 48, 16);
            cam.dns2 = Text(b, n + 64, 16);
            cam.httpPort = static_cast<int>(Get16(b, n + 80));
            cam.dhcp = b[n + 103] == 1;
            cam.name = ctx.codePage.ToUtf8(Text(b, n + 104, 24));
            ctx.Log("J6 modify camera " + std::to_string(cam.index) + " to " + cam.ip);
        }
    }
    // Released before sending. The answers go straight to the sender's address, not to the
    // broadcast address.
    lock.unlock();
    for (auto& [ip, bytes] : answers) ctx.Reply(ip, bytes, d.from, d);
}
