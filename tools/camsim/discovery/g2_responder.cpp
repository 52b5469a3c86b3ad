// G2 family camera: comma-separated texts; a set needs a fresh authorisation with the scrambled
// password first.
#include <arpa/inet.h>

#include <ctime>
#include <mutex>
#include <sstream>

#include "tools/camsim/discovery/responder_context.h"

namespace {

constexpr time_t kAuthorisedFor = 10;  // seconds a successful authorisation allows a set

std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ',')) items.push_back(item);
    // getline yields no item after a final comma, so "a,b," would give two items instead of three.
    // Empty items in the middle are kept anyway.
    if (!text.empty() && text.back() == ',') items.emplace_back();
    return items;
}

// Items with blanks, commas or quotes travel quoted, so the finder reads them as one item.
std::string Item(const std::string& text) {
    // Quotes inside are doubled: Gate "A" becomes "Gate ""A""". An empty text becomes "" so that
    // it still shows as an item.
    if (text.find_first_of(" ,\"\t") == std::string::npos && !text.empty()) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Builds the search reply in the order of items the finder expects by position. Empty DDNS user
// and password go out as the bare word NULL, other empty texts as a quoted item. The caller holds
// the world lock.
std::string SearchAnswer(const SimCamera& c, const SimDiscoveryExtra& x) {
    auto orNull = [](const std::string& s) { return s.empty() ? std::string("NULL") : Item(s); };
    return "TARVIKREPLY,0," + c.mac + "," + c.ip + ":" + std::to_string(SimHttpPort(c)) + "," + c.mask + "," +
           c.gateway + "," + Item(c.name) + ",0,0," + c.dns + "," + c.dns2 + ",0," + Item(x.ddnsServer) +
           ",0," + orNull(x.ddnsUser) + "," + orNull(x.ddnsPwd) + "," + Item(x.version);
}

}  // namespace

// Handles search (0), authorisation (3) and set (9). Answers are gathered under the world lock and
// sent after it is released.
void RespondG2(CResponderContext& ctx, const SimDatagram& d) {
    const std::string& raw = d.bytes;
    if (raw.compare(0, 12, "TARVIKQUERY,") != 0) return;
    sockaddr_in to = d.from;
    // The answer goes to the sender's address but to the configured reply port, not the one it
    // sent from.
    to.sin_port = htons(ctx.g2ReplyPort.load());
    std::vector<std::pair<std::string, std::string>> answers;

    if (raw == "TARVIKQUERY,0") {
        std::lock_guard<std::mutex> lock(ctx.world->lock);
        for (const SimCamera& cam : ctx.world->cameras)
            answers.emplace_back(cam.ip, ctx.codePage.FromUtf8(SearchAnswer(cam, ctx.Extra(cam.index))));
    } else if (raw.compare(0, 14, "TARVIKQUERY,3,") == 0) {
        // MAC, name and user are plain items; everything after the fifth comma is the scrambled password.
        size_t pos = 0;
        std::vector<std::string> items;
        // Leaves the packet name, the 3, MAC, name and user in items 0 to 4. The rest is not
        // split, because scrambling can turn a password byte into a comma.
        for (int i = 0; i < 5; ++i) {
            size_t comma = raw.find(',', pos);
            if (comma == std::string::npos) return;
            items.push_back(raw.substr(pos, comma - pos));
            pos = comma + 1;
        }
        std::string pwd = raw.substr(pos);
        const std::string& key = ctx.settings.g2Key;
        // XOR with the key repeated: with 8 key bytes, byte 9 uses key byte 1. It works on the raw
        // bytes, so it must run before the code page conversion.
        for (size_t i = 0; i < pwd.size() && !key.empty(); ++i)
            pwd[i] = static_cast<char>(pwd[i] ^ key[i % key.size()]);
        std::string mac = ctx.codePage.ToUtf8(items[2]), user = ctx.codePage.ToUtf8(items[4]);
        pwd = ctx.codePage.ToUtf8(pwd);
        std::lock_guard<std::mutex> lock(ctx.world->lock);
        for (const SimCamera& cam : ctx.world->cameras) {
            if (cam.mac != mac) continue;
            bool ok = user == cam.user && pwd == cam.password;
            // A refusal also cancels an earlier success, as 0 lies far outside the allowed time.
            ctx.Extra(cam.index).g2AuthorisedAt = ok ? time(nullptr) : 0;
            ctx.Log("G2 authorisation " + std::string(ok ? "accepted" : "refused") + " for camera " +
                    std::to_string(cam.index));
            answers.emplace_back(cam.ip, "TARVIKREPLY,3," + cam.mac + "," +
                                             (ok ? std::string("success") : ctx.settings.g2Refusal));
        }
    } else if (raw.compare(0, 14, "TARVIKQUERY,9,") == 0) {
        std::vector<std::string> it = SplitComma(ctx.codePage.ToUtf8(raw));
        // The items used go up to 13; a shorter packet is dropped without an answer.
        if (it.size() < 15) return;
        std::lock_guard<std::mutex> lock(ctx.world->lock);
        for (SimCamera& cam : ctx.world->cameras) {
            SimDiscoveryExtra& x = ctx.Extra(cam.index);
            if (cam.mac != it[2]) continue;
            // Needs the right user and password as well as an authorisation at most 10 seconds
            // old; exactly 10 still passes.
            if (it[12] != cam.user || it[13] != cam.password ||
                time(nullptr) - x.g2AuthorisedAt > kAuthorisedFor) {
                ctx.Log("G2 set refused for camera " + std::to_string(cam.index));
                continue;
            }
            // Uses up the authorisation, so each set needs a new one.
            x.g2AuthorisedAt = 0;
            size_t colon = it[4].find(':');
            cam.ip = it[4].substr(0, colon);
            // Without ":port" the whole item is the address and the camera keeps its HTTP port.
            if (colon != std::string::npos) cam.httpPort = atoi(it[4].c_str() + colon + 1);
            cam.mask = it[5];
            cam.gateway = it[6];
            cam.name = it[7];
            cam.dns = it[10];
            cam.dns2 = it[11];
            ctx.Log("G2 set camera " + std::to_string(cam.index) + " to " + cam.ip);
        }
    }
    // A set adds nothing to the list, so the finder gets no answer to it, accepted or refused.
    for (auto& [ip, bytes] : answers) ctx.Reply(ip, bytes, to, d);
}
