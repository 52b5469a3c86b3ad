// Harbeck: the headless host of the recording server. One instance per user; it starts the server on
// port 9000 and obeys "START", "STOP" and "CLOSE" sent to the command channel titled "Harbeck".
#include <signal.h>

#include <thread>

#include "platform/app_folder.h"
#include "platform/command_channel.h"
#include "platform/named_lock.h"
#include "server/host/harbeck_host.h"
#include "server/host/server_database.h"

namespace {

constexpr const char* kTitle = "Harbeck";

// SIGTERM and SIGINT end the host as "CLOSE" would.
void WaitForSignals(CHarbeckHost* host, sigset_t signals) {
    int sig = 0;
    if (sigwait(&signals, &sig) == 0) host->RequestClose();
}

}  // namespace

int main() {
    // A closed output (the terminal or pipe of whoever started it) must not end the host.
    signal(SIGPIPE, SIG_IGN);
    Rewindo_InitSocket();
    InitAppFolder();
    CNamedLock instance;
    if (!instance.Acquire(kTitle)) return 0;  // another instance runs: end silently

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    int result = 0;
    {
        CServerDatabase database(g_AppFolder);
        CHarbeckHost host(&database);
        CCommandReceiver receiver;
        if (!receiver.Start(kTitle, [&host](const COPY_DATA& cd) { return host.OnCommand(cd); })) {
            fprintf(stderr, "Initialize failed! \n");
            result = 1;
        } else {
            std::thread(WaitForSignals, &host, signals).detach();
            // The host starts its own server, as the client expects, on port 9000 (no terminator sent).
            SendCopyData(kTitle, CHarbeckHost::kDefaultPort, "START", 5);
            host.WaitForClose();
            receiver.Stop();
        }
        host.Close();
    }
    Rewindo_DeInitSocket();
    return result;
}
