/*
 * Turns the command line into SimOptions and the options into the simulated cameras.
 * ParseSimOptions reads the arguments from left to right, checks each value as it comes, and
 * leaves the checks that combine several options until all are read. BuildSimWorld then makes one
 * camera per index, taking list values through Pick and addresses through AddressPlus. It repeats
 * none of the range checks, so it needs options that ParseSimOptions has accepted.
 */
#include "tools/camsim/camsim_options.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// The result has at least one item, which Pick relies on: an empty text gives one empty item.
// "a,,b" gives three items with an empty one in the middle, while a comma at the very end adds
// none.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) items.push_back(item);
    if (items.empty()) items.push_back("");
    return items;
}

// Accepts a whole decimal number within lo..hi and writes *out only on success. The range is
// checked on the long, before narrowing; a number too big for strtol comes back as the largest or
// smallest long and fails the same check.
bool ToInt(const std::string& text, int lo, int hi, int* out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // The empty text needs its own test: strtol gives 0 for it and stops at the terminator, which
    // would pass wherever lo is 0. In "12x" the scan stops at the x, so it is refused.
    if (text.empty() || *end != '\0' || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

// The dotted address `steps` after `first`; empty when `first` is none or the sum runs past the end.
std::string AddressPlus(const std::string& first, int steps) {
    in_addr a{};
    if (inet_pton(AF_INET, first.c_str(), &a) != 1) return {};
    uint64_t v = uint64_t{ntohl(a.s_addr)} + static_cast<uint64_t>(steps);
    if (v > 0xFFFFFFFFu) return {};
    a.s_addr = htonl(static_cast<uint32_t>(v));
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "";
}

// Item i, or the last item once the list runs out: with two items, cameras 1, 2 and 3 all get the
// second. The list must not be empty, since size() - 1 would wrap to a huge index. The reference
// points into the list and lives no longer than it.
template <typename T>
const T& Pick(const std::vector<T>& list, size_t i) {
    return list[std::min(i, list.size() - 1)];
}

}  // namespace

// The defaults in brackets are typed into this text by hand, so a changed default in SimOptions
// has to be changed here too.
const char* SimUsage() {
    return "usage: camsim [options]\n"
           "  --cameras N          number of simulated cameras (1)\n"
           "  --base-port P        camera i listens on P+i; 0 = any free port (37777)\n"
           "  --user U[,U...]      account user per camera (admin)\n"
           "  --password P[,P...]  account password per camera (qorbe)\n"
           "  --channels N[,N...]  channel count per camera (1)\n"
           "  --model T[,T...]     model text per camera (IPCAM-720P)\n"
           "  --name T[,T...]      device name per camera (Camera <i>)\n"
           "  --address A          camera i serves on address A+i (127.0.0.11); a camera on 127.0.0.x\n"
           "                       answers also on 127.0.0.1 at its port\n"
           "  --shared-address     every camera on one address (--address, else 127.0.0.1)\n"
           "  --lan-interface IF[,IF...]  answer LAN searches and discovery on these interfaces too\n"
           "                       (loopback only by default)\n"
           "  --control PATH       control socket (camsim.sock in the runtime folder)\n"
           "  --alarm-every S      raise motion and input alarms every S seconds (off)\n"
           "  --idle-limit S       end a client's session after S seconds in which it sent nothing (30)\n"
           "  --restart-after S    after network settings that move it, a camera serves where it was\n"
           "                       S more seconds with the settings it runs, then restarts (3)\n"
           "  --restart-time S     a restarting camera answers nothing for S seconds, then serves at its\n"
           "                       new address and port (4)\n"
           "  --no-lan             do not answer LAN searches and discovery (device protocol only)\n"
           "  --ddns-port P        run the DDNS service on 127.0.0.1:P (off)\n"
           "  --ddns-password T    every camera's DDNS password (ddnspass; never printed)\n"
           "  --reply-to-sender    G and J7 answers go to the port the search came from (a finder beside\n"
           "                       camsim on other local ports)\n"
           "  --j3-reply H:P       J3 answers go to host H, port P instead of the group\n"
           "  --j3-port P          J3 searches arrive on port P, without the group\n"
           "  --quiet              print only errors\n"
           "  --send \"COMMAND\"     send a command to a running camsim and print its answer\n"
           "Commands (typed on stdin or sent with --send): help, list, quit, and those that 'help' shows.\n";
}

// On false, *o may already hold the options read before the bad one, so the caller should not use
// it. When an option is repeated, the later value replaces the earlier one.
bool ParseSimOptions(int argc, char** argv, SimOptions* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument, whatever it looks like, and moves i past it so the loop does
        // not read it as an option. A value that begins with dashes is therefore accepted as a
        // value.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string v;
        // Parsing goes on after this, so a bad option later on the line still makes the call fail.
        if (arg == "--help" || arg == "-h") {
            o->help = true;
        } else if (arg == "--quiet") {
            o->quiet = true;
        } else if (arg == "--ddns-port") {
            if (!value(&v)) return false;
            // The comma operator sets the message first and then returns false; the other checks
            // below use the same form.
            if (!ToInt(v, 1, 65535, &o->ddnsPort)) return *error = "--ddns-port takes 1..65535", false;
        } else if (arg == "--ddns-password") {
            if (!value(&o->ddnsPassword)) return false;
        } else if (arg == "--reply-to-sender") {
            o->replyToSender = true;
        } else if (arg == "--j3-reply") {
            if (!value(&v)) return false;
            size_t colon = v.find(':');
            in_addr a{};
            if (colon == std::string::npos || inet_pton(AF_INET, v.substr(0, colon).c_str(), &a) != 1 ||
                !ToInt(v.substr(colon + 1), 1, 65535, &o->j3ReplyPort))
                return *error = "--j3-reply takes HOST:PORT", false;
            // Stored only once both host and port have passed; the port was already written by
            // ToInt.
            o->j3ReplyHost = v.substr(0, colon);
        } else if (arg == "--j3-port") {
            if (!value(&v)) return false;
            if (!ToInt(v, 1, 65535, &o->j3Port)) return *error = "--j3-port takes 1..65535", false;
        } else if (arg == "--no-lan") {
            o->lanResponders = false;
        } else if (arg == "--cameras") {
            if (!value(&v)) return false;
            if (!ToInt(v, 1, 256, &o->cameras)) return *error = "--cameras takes 1..256", false;
        } else if (arg == "--base-port") {
            if (!value(&v)) return false;
            if (!ToInt(v, 0, 65535, &o->basePort)) return *error = "--base-port takes 0..65535", false;
        } else if (arg == "--user") {
            if (!value(&v)) return false;
            o->users = SplitList(v);
        } else if (arg == "--password") {
            if (!value(&v)) return false;
            o->passwords = SplitList(v);
        } else if (arg == "--model") {
            if (!value(&v)) return false;
            o->models = SplitList(v);
        } else if (arg == "--name") {
            if (!value(&v)) return false;
            o->names = SplitList(v);
        } else if (arg == "--channels") {
            if (!value(&v)) return false;
            // Drops the default, or an earlier --channels, before the new counts are appended. An
            // empty value still gives one item, which ToInt refuses, so an accepted list is not
            // empty.
            o->channels.clear();
            for (const std::string& item : SplitList(v)) {
                int n;
                if (!ToInt(item, 1, 128, &n)) return *error = "--channels takes 1..128 per camera", false;
                o->channels.push_back(n);
            }
        } else if (arg == "--address") {
            if (!value(&o->address)) return false;
            // Adding zero steps serves as a plain validity check of the address.
            if (AddressPlus(o->address, 0).empty())
                return *error = "--address takes a dotted IPv4 address", false;
            o->addressGiven = true;
        } else if (arg == "--shared-address") {
            o->sharedAddress = true;
        } else if (arg == "--lan-interface") {
            if (!value(&v)) return false;
            o->lanInterfaces = SplitList(v);
        } else if (arg == "--control") {
            if (!value(&o->controlPath)) return false;
        } else if (arg == "--alarm-every") {
            if (!value(&v)) return false;
            if (!ToInt(v, 0, 86400, &o->alarmEvery)) return *error = "--alarm-every takes seconds", false;
        } else if (arg == "--idle-limit") {
            if (!value(&v)) return false;
            if (!ToInt(v, 1, 86400, &o->idleLimit))
                return *error = "--idle-limit takes 1..86400 seconds", false;
        } else if (arg == "--restart-after" || arg == "--restart-time") {
            if (!value(&v)) return false;
            if (!ToInt(v, 0, 3600, arg == "--restart-after" ? &o->restartAfter : &o->restartTime))
                return *error = arg + " takes 0..3600 seconds", false;
        } else if (arg == "--send") {
            if (!value(&o->send)) return false;
        } else {
            *error = "unknown option " + arg;
            return false;
        }
    }
    // The last camera's port is base + cameras - 1: from 65535 one camera fits and two do not.
    // Base 0 is left out, since each camera then takes any free port.
    if (o->basePort > 0 && o->basePort + o->cameras - 1 > 65535) {
        *error = "--base-port plus --cameras runs past port 65535";
        return false;
    }
    // Decided after the loop, so --address and --shared-address may come in either order.
    if (o->sharedAddress && !o->addressGiven) o->address = "127.0.0.1";
    // Only the last camera's address needs checking, because the ones before it are lower.
    if (!o->sharedAddress && AddressPlus(o->address, o->cameras - 1).empty()) {
        *error = "--address plus --cameras runs past 255.255.255.255";
        return false;
    }
    return true;
}

// Replaces the cameras already in the world, holding its lock throughout, so other code that takes
// the lock does not see a half-filled list.
void BuildSimWorld(const SimOptions& o, SimWorld* world) {
    std::lock_guard lock(world->lock);
    world->lanInterfaces = o.lanInterfaces;
    world->verbose = !o.quiet;
    // Seconds to milliseconds; the largest accepted limit, 86400, gives 86,400,000, which fits an
    // int.
    world->idleLimitMs = o.idleLimit * 1000;
    world->cameras.clear();
    for (int i = 0; i < o.cameras; ++i) {
        SimCamera c;
        size_t k = static_cast<size_t>(i);
        c.index = i;
        c.model = Pick(o.models, k);
        // Names are the one list that may be empty, so it is tested before Pick; the camera's
        // number then makes the name.
        c.name = o.names.empty() ? "Camera " + std::to_string(i) : Pick(o.names, k);
        c.ip = o.sharedAddress ? o.address : AddressPlus(o.address, i);
        c.port = o.basePort > 0 ? o.basePort + i : 0;
        c.httpPort = 0;  // the port it serves
        c.user = Pick(o.users, k);
        c.password = Pick(o.passwords, k);
        c.channels = Pick(o.channels, k);
        char text[32];
        // The index fills the last two bytes, so addresses differ between cameras: camera 10 ends
        // in 00:0A. With at most 256 cameras the upper of the two stays 00.
        std::snprintf(text, sizeof(text), "02:5A:00:00:%02X:%02X", (i >> 8) & 0xFF, i & 0xFF);
        c.mac = text;
        std::snprintf(text, sizeof(text), "SIM%06d", i);
        c.serial = text;
        // Counts up from 100001: camera 0 gets ms100001 and camera 9 gets ms100010.
        std::snprintf(text, sizeof(text), "ms%06d", 100001 + i);
        c.ddnsUser = text;
        c.ddnsPwd = o.ddnsPassword;
        c.restartAfter = std::chrono::seconds(o.restartAfter);
        c.restartTime = std::chrono::seconds(o.restartTime);
        world->cameras.push_back(c);
    }
}
