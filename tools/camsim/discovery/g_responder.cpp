// G family camera: binary "MO_I" search answers (long form) and the network set.
#include <arpa/inet.h>

#include <cstring>
#include <mutex>

#include "tools/camsim/discovery/responder_context.h"

namespace {

void PutIP(std::string& d, size_t at, const std::string& ip) {
    in_addr a{};
    if (inet_pton(AF_INET, ip.c_str(), &a) == 1) memcpy(&d[at], &a.s_addr, 4);
}

std::string GetIP(const std::string& d, size_t at) {
    char text[INET_ADDRSTRLEN];
    in_addr a;
    memcpy(&a.s_addr, d.data() + at, 4);
    return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "";
}

// Copies text into a zero-padded field; UTF-8 is cut at a character boundary.
void PutText(std::string& d, size_t at, size_t size, const std::string& text, bool utf8) {
    // Text that fills the field leaves no terminating zero; Field copes by returning the whole
    // field when it finds none.
    size_t n = std::min(size, text.size());
    // text[n] is the first byte left out. If it is a continuation byte, the cut would split a
    // character, so n backs up: with 20 ASCII bytes and then a two-byte character in a 21-byte
    // field, n goes from 21 to 20.
    if (utf8)
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    memcpy(&d[at], text.data(), n);
}

std::string Field(const std::string& d, size_t at, size_t size) {
    std::string f = d.substr(at, size);
    return f.substr(0, f.find('\0'));
}

std::string Answer(const SimCamera& cam, const SimDiscoveryExtra& x, const CCodePage& cp) {
    // 23 header bytes and 195 of payload make 218, which is where the last field ends (153 + 65).
    std::string d(23 + 195, '\0');
    memcpy(&d[0], "MO_I", 4);
    d[4] = 1;
    d[15] = static_cast<char>(195);
    PutText(d, 23, 13, SimHexMac(cam.mac), false);
    PutText(d, 36, 21, cam.name, true);
    PutIP(d, 57, cam.ip);
    PutIP(d, 61, cam.mask);
    PutIP(d, 65, cam.gateway);
    PutIP(d, 69, cam.dns);
    const unsigned char sys[4] = {3, 2, 0, 1}, app[4] = {1, 0, 4, static_cast<unsigned char>(cam.index)};
    memcpy(&d[77], sys, 4);
    memcpy(&d[81], app, 4);
    const int http = SimHttpPort(cam);
    // High byte first: port 8080 (0x1F90) goes out as 1F 90.
    d[85] = static_cast<char>(http >> 8);
    d[86] = static_cast<char>(http & 0xFF);
    d[87] = cam.dhcp ? 1 : 0;
    PutText(d, 88, 65, cp.FromUtf8(x.ddnsServer), false);
    PutText(d, 153, 65, cp.FromUtf8(x.ddnsUser), false);
    return d;
}

}  // namespace

void RespondG(CResponderContext& ctx, const SimDatagram& d) {
    const std::string& b = d.bytes;
    if (b.size() < 23 || b.compare(0, 4, "MO_I") != 0) return;
    // Low byte first, unlike the port at 82. Answer puts 1 here, so a broadcast answer that comes
    // back to this function is neither a search (0) nor a set (2) and is dropped.
    int op = static_cast<unsigned char>(b[4]) | static_cast<unsigned char>(b[5]) << 8;
    if (op == 0) {
        std::vector<std::pair<std::string, std::string>> answers;
        {
            // Extra needs this lock. The answers are copied out under it and sent after its
            // release, so sending does not hold up other users of the world.
            std::lock_guard<std::mutex> lock(ctx.world->lock);
            for (const SimCamera& cam : ctx.world->cameras)
                answers.emplace_back(cam.ip, Answer(cam, ctx.Extra(cam.index), ctx.codePage));
        }
        // Broadcast, as the family's cameras answer: every program on the port hears it.
        sockaddr_in to = CResponderContext::Broadcast(ctx.settings.gReplyPort, d);
        for (auto& [ip, bytes] : answers) ctx.Reply(ip, bytes, to, d);
        return;
    }
    // The port's second byte is at 83, so 84 bytes cover every read below.
    if (op != 2 || b.size() < 84) return;
    // The identity is compared with SimHexMac's text, so it must be 12 hex digits without
    // separators, letters in upper case.
    std::string id = Field(b, 27, 13), user = ctx.codePage.ToUtf8(Field(b, 40, 13)),
                pwd = ctx.codePage.ToUtf8(Field(b, 53, 13));
    std::lock_guard<std::mutex> lock(ctx.world->lock);
    for (SimCamera& cam : ctx.world->cameras) {
        if (SimHexMac(cam.mac) != id) continue;
        // Fields of 13 bytes: an account longer than that only ever matches its first 13 bytes.
        if (user != cam.user.substr(0, 13) || pwd != cam.password.substr(0, 13)) {
            // A refused set shows only in the log; like an accepted one, it gets no answer.
            ctx.Log("G set refused for camera " + std::to_string(cam.index) + " (account)");
            continue;
        }
        cam.ip = GetIP(b, 66);
        cam.mask = GetIP(b, 70);
        cam.gateway = GetIP(b, 74);
        cam.dns = GetIP(b, 78);
        cam.httpPort = static_cast<unsigned char>(b[82]) << 8 | static_cast<unsigned char>(b[83]);
        ctx.Log("G set camera " + std::to_string(cam.index) + " to " + cam.ip);
    }
}
