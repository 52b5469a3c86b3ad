// Harbeck: the headless host of the recording server. One instance per user; it starts the server on
// port 9000 and obeys "START", "STOP" and "CLOSE" sent to the command channel titled "Harbeck".
#include <signal.h>

#include <cstdio>

#include "platform/app_folder.h"
#include "platform/command_channel.h"
#include "platform/named_lock.h"
#include "server/host/harbeck_host.h"
#include "server/host/server_database.h"
#include "server/host/signal_waiter.h"

namespace {

constexpr const char* kTitle = "Harbeck";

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
            // SIGTERM and SIGINT end the host as "CLOSE" would; the waiter ends before the host does.
            CSignalWaiter signalWaiter(signals, [&host](int) { host.RequestClose(); });
            // A host whose own "START" cannot reach it cannot be commanded either: it ends, and the
            // client's next start tries again.
            if (!SendOwnStart(kTitle)) {
                result = 1;
                host.RequestClose();
            }
            host.WaitForClose();
            receiver.Stop();
        }
        host.Close();
    }
    Rewindo_DeInitSocket();
    return result;
}
