#include "server/host/host_control.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/app_folder.h"
#include "platform/command_channel.h"
#include "platform/file_util.h"

void SendRecorderServerCommand(const char* command, int param) {
    if (!command) return;
    SendCopyData("Harbeck", static_cast<uint32_t>(param), command,
                 static_cast<uint32_t>(strlen(command) + 1));
}

bool StartRecorderServerHost() {
    std::string program = AppFile("Harbeck");
    if (access(program.c_str(), X_OK) != 0) return false;
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // The host outlives the caller: it must not write into the caller's output (a pipe that closes
    // would end it with SIGPIPE) nor keep the caller's descriptors open. Its output goes to its own log
    // in the per-user runtime folder.
    std::string dir = RuntimeDir();
    std::string log = dir.empty() ? std::string("/dev/null") : dir + "/Harbeck.log";
    // Twice forked: the intermediate child ends at once and is reaped here, so the host belongs to
    // init and never becomes the caller's zombie.
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        setsid();
        pid_t host = fork();
        if (host == 0) {
            int null = open("/dev/null", O_RDWR);
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out < 0) out = null;
            if (null < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
            close_range(3, ~0U, 0);
            signal(SIGPIPE, SIG_IGN);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execv(argv[0], argv);
            _exit(127);
        }
        _exit(host < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
