#include "server/host/host_control.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/app_folder.h"
#include "platform/command_channel.h"

void SendRecorderServerCommand(const char* command, int param) {
    if (!command) return;
    SendCopyData("Harbeck", static_cast<uint32_t>(param), command,
                 static_cast<uint32_t>(strlen(command) + 1));
}

bool StartRecorderServerHost() {
    std::string program = AppFile("Harbeck");
    if (access(program.c_str(), X_OK) != 0) return false;
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // Twice forked: the intermediate child ends at once and is reaped here, so the host belongs to
    // init and never becomes the caller's zombie.
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        setsid();
        pid_t host = fork();
        if (host == 0) {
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
