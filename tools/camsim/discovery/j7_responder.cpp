// J7 family camera: "CTP/1.0" search replies and the setip command with its status answer.
#include <mutex>
#include <sstream>

#include "tools/camsim/discovery/responder_context.h"

namespace {

// Some keys differ from those setip reads: the gateway is "-gw" here but "-defgw" there, and the
// HTTP port is "-portctp" here but "-port" there.
std::string Reply(const SimCamera& c, const SimDiscoveryExtra& x) {
    // "-ddn" comes before "-ddnsuser" and "-ddnspswd", whose keys it begins.
    return "REPLY * CTP/1.0\r\n-name " + c.name + "\r\n-sn " + SimSerialText(c) + "\r\n-portctp " +
           std::to_string(SimHttpPort(c)) + "\r\n-ip " + c.ip + "\r\n-netmask " + c.mask + "\r\n-mdns " +
           c.dns + "\r\n-sdns " + c.dns2 + "\r\n-gw " + c.gateway + "\r\n-dhcpen " + (c.dhcp ? "1" : "0") +
           "\r\n-version " + x.version + "\r\n-mac " + c.mac + "\r\n-ddn " + x.ddnsServer + "\r\n-ddnsuser " +
           x.ddnsUser + "\r\n-ddnspswd " + x.ddnsPwd + "\r\n";
}

// The "-key value" lines of a setip body.
std::string Value(const std::string& body, const std::string& key) {
    std::istringstream in(body);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The blank after the key stops "ip" from matching a longer key that begins with it. The
        // rest of the line is the value, blanks included: "-name Front door" gives "Front door",
        // as 4 + 2 characters are skipped.
        if (line.rfind("-" + key + " ", 0) == 0) return line.substr(key.size() + 2);
        // A key without a value reads as empty, the same as a missing one.
        if (line == "-" + key) return {};
    }
    return {};
}

}  // namespace

void RespondJ7(CResponderContext& ctx, const SimDatagram& d) {
    // The whole datagram can be decoded before it is split, because no byte count in it is used.
    std::string text = ctx.codePage.ToUtf8(d.bytes);
    std::vector<std::pair<std::string, std::string>> answers;
    std::unique_lock<std::mutex> lock(ctx.world->lock);
    if (text.rfind("SEARCH * CTP/1.0\r\n", 0) == 0) {
        for (const SimCamera& cam : ctx.world->cameras)
            answers.emplace_back(cam.ip, ctx.codePage.FromUtf8(Reply(cam, ctx.Extra(cam.index))));
    } else if (text.rfind("CMD setip CTP/1.0\r\n", 0) == 0) {
        size_t start = text.find("\r\n\r\n");
        // Leaving here releases the lock through unique_lock, with nothing queued to send.
        if (start == std::string::npos) return;
        std::string body = text.substr(start + 4);
        for (SimCamera& cam : ctx.world->cameras) {
            // SimSerialText gives upper-case hex, so a serial sent in lower case finds no camera.
            if (Value(body, "sn") != SimSerialText(cam)) continue;
            if (Value(body, "pswd") != cam.password) {
                ctx.Log("J7 setip refused for camera " + std::to_string(cam.index));
                // A refusal is answered too, from the camera's unchanged address, and none of its
                // settings are touched.
                answers.emplace_back(cam.ip, "CTP/1.0 401 Unauthorized\r\n\r\n");
                continue;
            }
            // Everything is replaced at once: a key missing from the body empties its field, and a
            // missing port becomes 0 through atoi.
            cam.dhcp = Value(body, "dhcpen") == "1";
            cam.ip = Value(body, "ip");
            cam.mask = Value(body, "netmask");
            cam.gateway = Value(body, "defgw");
            cam.name = Value(body, "name");
            cam.dns = Value(body, "mdns");
            cam.dns2 = Value(body, "sdns");
            cam.httpPort = atoi(Value(body, "port").c_str());
            ctx.Log("J7 setip camera " + std::to_string(cam.index) + " to " + cam.ip);
            answers.emplace_back(cam.ip, "CTP/1.0 200 OK\r\n\r\n");  // from the new address
        }
    }
    // Sending happens without the lock. Text that matched neither request leaves the list empty,
    // so nothing goes out.
    lock.unlock();
    // Broadcast, as the family's cameras answer: every program on the port hears it.
    sockaddr_in to = CResponderContext::Broadcast(ctx.settings.j7ReplyPort, d);
    for (auto& [ip, bytes] : answers) ctx.Reply(ip, bytes, to, d);
}
