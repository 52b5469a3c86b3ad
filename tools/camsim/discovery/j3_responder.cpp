// J3 family camera: "YMS/1.0" search and the four commands; every answer carries the device's
// values and echoes the client ID.
#include <mutex>
#include <sstream>

#include "tools/camsim/discovery/responder_context.h"

namespace {

// Headers missing from the request stay empty. auth and body are decoded to UTF-8, while cseq,
// clientId and deviceId keep the bytes received.
struct Request {
    std::string method;
    std::string cseq, clientId, auth, deviceId;
    std::string body;
};

// Content-Length counts bytes on the wire, so the split happens before decoding.
bool ParseRequest(const std::string& text, const CCodePage& cp, Request* r) {
    size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::istringstream head(text.substr(0, end));
    std::string line;
    // Stays 0 without a Content-Length header, which makes the body empty.
    size_t length = 0;
    if (!std::getline(head, line)) return false;
    // A prefix test, so the carriage return that getline leaves on the line does not matter.
    if (line.rfind("SEARCH * YMS/1.0", 0) == 0)
        r->method = "SEARCH";
    else if (line.rfind("CMD * YMS/1.0", 0) == 0)
        r->method = "CMD";
    else
        return false;
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first colon splits the line, so a value may hold more of them: "Authorization:Basic
        // admin:12345" gives "Basic admin:12345". Nothing is trimmed, so a blank after the colon
        // becomes part of the value.
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon), value = line.substr(colon + 1);
        if (key == "CSeq")
            r->cseq = value;
        else if (key == "Client-ID")
            r->clientId = value;
        else if (key == "Authorization")
            r->auth = cp.ToUtf8(value);
        else if (key == "Device-ID")
            r->deviceId = value;
        else if (key == "Content-Length")
            length = strtoul(value.c_str(), nullptr, 10);
    }
    if (text.size() < end + 4 + length) return false;
    r->body = cp.ToUtf8(text.substr(end + 4, length));
    return true;
}

// Answers announce this text and RespondJ3 compares a command's Device-ID with it, so both sides
// must keep the same form: 00:11:22:33:44:55 gives "J3-001122334455".
std::string DeviceId(const SimCamera& cam) {
    return "J3-" + SimHexMac(cam.mac);
}

std::string Answer(const SimCamera& c, const SimDiscoveryExtra& x, const Request& r) {
    // Device-Name comes before MASK and MAC, as some devices send it.
    std::string body =
        "Device-ID=" + DeviceId(c) + "\r\nDevice-Name=" + c.name + "\r\nDevice-Model=" + c.model +
        "\r\nIP=" + c.ip + "\r\nMASK=" + c.mask + "\r\nMAC=" + c.mac + "\r\nGateway=" + c.gateway +
        "\r\nHttp-Port=" + std::to_string(SimHttpPort(c)) + "\r\nSoftware-Version=" + x.version +
        "\r\nDhcp=" + (c.dhcp ? "1" : "0") + "\r\nDdns=0\r\nFdns=" + c.dns + "\r\nSdns=" + c.dns2 +
        "\r\nDDNS-Enable=" + x.ddnsEnable + "\r\nDDNS-User=" + x.ddnsUser + "\r\nDDNS-Passwd=" + x.ddnsPwd +
        "\r\nDDNS-Host=" + x.ddnsServer + "\r\nDDNS-Port=" + std::to_string(x.ddnsPort) + "\r\n";
    return "YMS/1.0 200 OK\r\nCSeq:" + r.cseq + "\r\nClient-ID:" + r.clientId +
           "\r\nContent-Type:text/YMP\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// "-key value" pairs of a command body.
std::string Arg(const std::string& body, const std::string& key) {
    std::istringstream in(body);
    std::string word;
    while (in >> word)
        if (word == "-" + key && in >> word) return word;
    return {};
}

// CSeq selects the command. A false result means neither the camera nor its extra values were
// changed, because each refusal comes before the first assignment.
bool Apply(SimCamera& cam, SimDiscoveryExtra& x, const Request& r) {
    // The account is read as plain "user:password" text after "Basic ", with no Base64 step.
    // Without that prefix both parts are empty, and they then match only a camera whose own user
    // and password are empty.
    std::string account = r.auth.rfind("Basic ", 0) == 0 ? r.auth.substr(6) : std::string();
    size_t colon = account.find(':');
    // Without a colon, npos makes the whole account the user name.
    std::string user = account.substr(0, colon),
                pwd = colon == std::string::npos ? "" : account.substr(colon + 1);
    if (r.cseq == "5") {  // the DDNS command carries the DDNS account, not the device's
        x.ddnsUser = Arg(r.body, "fuser");
        x.ddnsPwd = Arg(r.body, "fpasswd");
        x.ddnsServer = Arg(r.body, "fhost");
        x.ddnsPort = atoi(Arg(r.body, "fport").c_str());
        return true;
    }
    if (user != cam.user || pwd != cam.password) return false;
    // The whole network set is replaced: a key missing from the body empties its field, and any
    // dhcp value other than "on" turns DHCP off.
    if (r.cseq == "2") {
        cam.ip = Arg(r.body, "ipaddr");
        cam.mask = Arg(r.body, "netmask");
        cam.gateway = Arg(r.body, "gateway");
        cam.dhcp = Arg(r.body, "dhcp") == "on";
        cam.dns = Arg(r.body, "fdnsip");
        cam.dns2 = Arg(r.body, "sdnsip");
    } else if (r.cseq == "3") {
        cam.httpPort = atoi(Arg(r.body, "httpport").c_str());
    } else if (r.cseq == "4") {
        // The name is cut out by position, not with Arg, so it may contain blanks. The closing dot
        // is required and dropped: "dnameset set -name Front door." stores "Front door".
        const std::string prefix = "dnameset set -name ";
        if (r.body.rfind(prefix, 0) != 0 || r.body.size() <= prefix.size() || r.body.back() != '.')
            return false;
        cam.name = r.body.substr(prefix.size(), r.body.size() - prefix.size() - 1);
    } else {
        return false;
    }
    return true;
}

}  // namespace

void RespondJ3(CResponderContext& ctx, const SimDatagram& d) {
    Request r;
    if (!ParseRequest(d.bytes, ctx.codePage, &r) || r.clientId.empty()) return;
    // The port is atomic and is read once, so all answers to one request go to the same place.
    sockaddr_in to = SimAddress(ctx.settings.j3ReplyHost, ctx.j3ReplyPort.load());
    std::vector<std::pair<std::string, std::string>> answers;
    {
        std::lock_guard<std::mutex> lock(ctx.world->lock);
        for (SimCamera& cam : ctx.world->cameras) {
            SimDiscoveryExtra& x = ctx.Extra(cam.index);
            if (r.method == "CMD") {
                // A search is answered for each camera, a command only for the one it names.
                if (r.deviceId != DeviceId(cam)) continue;
                bool ok = Apply(cam, x, r);
                ctx.Log("J3 command " + r.cseq + (ok ? " applied to" : " refused for") + " camera " +
                        std::to_string(cam.index));
                // A refused command is logged but sends nothing back to the client.
                if (!ok) continue;
            }
            // Built after Apply, so the answer to a command carries the new values, and after an
            // address change it leaves from the new address.
            answers.emplace_back(cam.ip, ctx.codePage.FromUtf8(Answer(cam, x, r)));
        }
    }
    for (auto& [ip, bytes] : answers) ctx.Reply(ip, bytes, to, d);
}
