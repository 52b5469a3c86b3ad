// camsim: plays any number of cameras on loopback for the suite and its tests.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/file_util.h"
#include "tools/camsim/camsim_options.h"
#include "tools/camsim/control_socket.h"
#include "tools/camsim/ddns/ddns_module.h"
#include "tools/camsim/device_module.h"
#include "tools/camsim/discovery/discovery_modules.h"
#include "tools/camsim/lansearch/lan_search_module.h"
#include "tools/camsim/sim_log.h"
#include "tools/camsim/wifi/wifi_module.h"

namespace {

// Splits on whitespace: runs of blanks count as one, a blank line gives no words, and quotes have
// no special meaning.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Commands arrive here from the console thread and from the control socket's callback. The module
// list is filled before either is started and not changed afterwards, so Dispatch walks it without
// a lock.
class CCamsim {
  public:
    std::string Dispatch(const std::string& line) {
        std::vector<std::string> args = Words(line);
        if (args.empty()) return "";
        if (args[0] == "quit" || args[0] == "exit") {
            // Stopping goes through the signal main waits for, so the caller still gets its reply.
            // Shutting down from here would make the console thread join itself.
            kill(getpid(), SIGTERM);
            return "bye";
        }
        if (args[0] == "list") return List();
        std::string reply;
        if (args[0] == "help") {
            reply =
                "help                                             these lines\n"
                "list                                             the cameras, their ports and accounts\n"
                "quit                                             stop camsim\n";
            // The return value is ignored on purpose, so that each module gets the chance to add
            // its own lines.
            for (auto& m : modules) m->Command(args, &reply);
            return reply;
        }
        // Modules are asked in the order they were added, and the first to return true ends the
        // search.
        for (auto& m : modules)
            if (m->Command(args, &reply)) return reply;
        return "unknown command (try help)";
    }

    std::string List() {
        std::lock_guard lock(world.lock);
        std::string text;
        char line[256];
        for (const SimCamera& c : world.cameras) {
            std::snprintf(line, sizeof(line),
                          "camera %d: %s:%d user \"%s\" %d channel(s) model \"%s\" name \"%s\"\n", c.index,
                          c.ip.c_str(), c.port, c.user.c_str(), c.channels, c.model.c_str(), c.name.c_str());
            text += line;
        }
        return text;
    }

    SimWorld world;
    // Declared after world, so it is destroyed first: modules keep a pointer to the world.
    std::vector<std::unique_ptr<ISimModule>> modules;
};

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    std::string error;
    if (!ParseSimOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "camsim: %s\n%s", error.c_str(), SimUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(SimUsage(), stdout);
        return 0;
    }
    if (options.controlPath.empty()) {
        std::string dir = RuntimeDir();
        // Without a runtime directory the path stays empty, and no control socket is opened
        // further down.
        options.controlPath = dir.empty() ? "" : dir + "/camsim.sock";
    }
    // With a command to send, this process is only a client: it prints the reply and exits before
    // building a world or starting a module.
    if (!options.send.empty()) {
        std::string reply;
        if (!SendControlCommand(options.controlPath, options.send, &reply)) {
            std::fprintf(stderr, "camsim: no camsim answers on %s\n", options.controlPath.c_str());
            return 1;
        }
        std::fputs(reply.c_str(), stdout);
        return 0;
    }

    // Signals are taken by sigwait below; every thread made from here on inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the peer has closed then fails with an error and does not end the
    // whole process.
    signal(SIGPIPE, SIG_IGN);

    CCamsim sim;
    BuildSimWorld(options, &sim.world);
    g_SimVerbose = !options.quiet;

    // Has to be the first module: the start check below recognises it by its place at the front,
    // and the reversed stop loops reach it last.
    auto device = std::make_unique<CDeviceModule>();
    device->SetAlarmSchedule(options.alarmEvery);
    sim.modules.push_back(std::move(device));
    if (options.lanResponders) {
        sim.modules.push_back(CreateLanSearchModule());
        DiscoverySimSettings discovery;
        if (options.replyToSender) discovery.gReplyPort = discovery.j7ReplyPort = 0;
        if (options.j3Port > 0) {
            discovery.j3Port = static_cast<uint16_t>(options.j3Port);
            discovery.j3Group = "127.0.0.1";
        }
        if (!options.j3ReplyHost.empty()) {
            discovery.j3ReplyHost = options.j3ReplyHost;
            discovery.j3ReplyPort = static_cast<uint16_t>(options.j3ReplyPort);
        }
        for (auto& m : CreateDiscoveryModules(discovery)) sim.modules.push_back(std::move(m));
    }
    // The cameras' WiFi, alias and restart pages.
    sim.modules.push_back(std::make_unique<CWifiModule>());
    // The DDNS service also takes the "web" commands of the cameras' pages.
    if (options.ddnsPort > 0) sim.modules.push_back(std::make_unique<CDdnsModule>(options.ddnsPort));
    if (options.sharedAddress || options.cameras == 1)
        SimLog("camsim: %d camera(s) on %s", options.cameras, sim.world.cameras.front().ip.c_str());
    else
        SimLog("camsim: %d cameras on %s to %s", options.cameras, sim.world.cameras.front().ip.c_str(),
               sim.world.cameras.back().ip.c_str());
    // Only the device module's failure ends camsim. Another module that fails leaves a warning,
    // and the rest go on.
    bool deviceStarted = true;
    for (auto& m : sim.modules) {
        bool ok = m->Start(&sim.world);
        if (!ok) std::fprintf(stderr, "camsim: module %s did not start fully\n", m->Name());
        if (&m == &sim.modules.front()) deviceStarted = ok;
    }
    if (!deviceStarted) {
        std::fprintf(stderr,
                     "camsim: the camera ports could not all be opened (is another camsim running?)\n");
        // Stop is also called on modules whose Start failed, so it has to cope with a half-started
        // one.
        for (auto it = sim.modules.rbegin(); it != sim.modules.rend(); ++it) (*it)->Stop();
        return 1;
    }

    // Started after the modules, so a command does not reach one that has not been started.
    // Failing to open it is only reported.
    CControlSocket control;
    if (!options.controlPath.empty()) {
        if (control.Start(
                options.controlPath, [&sim](const std::string& line) { return sim.Dispatch(line); }, &error))
            SimLog("camsim: control socket %s (camsim --send \"help\")", options.controlPath.c_str());
        else
            std::fprintf(stderr, "camsim: no control socket: %s\n", error.c_str());
    }

    if (isatty(STDIN_FILENO)) SimLog("camsim: running; type 'help' for commands, 'quit' or Ctrl+C to stop");
    // Commands typed on stdin; when stdin ends (a background start), camsim runs on until a signal.
    std::atomic<bool> stopping{false};
    // The 300 ms poll lets the thread notice stopping without input. End of input or a read error
    // ends this thread only.
    std::thread console([&] {
        std::string line;
        char buffer[1024];
        while (!stopping) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            if (poll(&p, 1, 300) <= 0) continue;
            ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
            if (n <= 0) return;
            // A read may hold part of a line or several: "list\nhe" runs list and keeps "he" for
            // the next read.
            line.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = line.find('\n')) != std::string::npos) {
                std::string reply = sim.Dispatch(line.substr(0, end));
                line.erase(0, end + 1);
                if (!reply.empty()) std::printf("%s%s", reply.c_str(), reply.back() == '\n' ? "" : "\n");
                std::fflush(stdout);
            }
            // What is left here has no newline yet; dropping it past 4096 bytes bounds the memory.
            if (line.size() > 4096) line.clear();
        }
    });

    int sig = 0;
    // Main rests here until SIGINT or SIGTERM, the quit command's included.
    sigwait(&signals, &sig);
    SimLog("camsim: stopping");
    // Both sources of commands end before the modules stop, so no command runs against a stopped
    // module.
    stopping = true;
    console.join();
    control.Stop();
    for (auto it = sim.modules.rbegin(); it != sim.modules.rend(); ++it) (*it)->Stop();
    return 0;
}
