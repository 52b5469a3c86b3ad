#include "client/shell/fatal_handler.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <initializer_list>

namespace {

// Only async-signal-safe work below: fixed texts, hand-made digits, write(2).
int Append(char* out, int size, int pos, const char* text) {
    for (; *text && pos < size - 1; ++text) out[pos++] = *text;
    out[pos] = '\0';
    return pos;
}

int AppendHex(char* out, int size, int pos, unsigned long value) {
    char digits[17];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value && n < 16);
    while (n < 8) digits[n++] = '0';
    char text[20] = "0x";
    int k = 2;
    while (n) text[k++] = digits[--n];
    text[k] = '\0';
    return Append(out, size, pos, text);
}

int AppendInt(char* out, int size, int pos, int value) {
    char text[16];
    int n = 0;
    unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        text[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0) text[n++] = '-';
    char rev[16];
    for (int i = 0; i < n; ++i) rev[i] = text[n - 1 - i];
    rev[n] = '\0';
    return Append(out, size, pos, rev);
}

void WriteMessage(unsigned code, unsigned long address) {
    char text[512];
    int n = FormatFatalMessage(text, sizeof text, code, 0, address, 0);
    ssize_t rc = ::write(STDERR_FILENO, text, n);
    (void)rc;
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
    WriteMessage(static_cast<unsigned>(sig), reinterpret_cast<unsigned long>(info ? info->si_addr : nullptr));
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void OnTerminate() {
    WriteMessage(SIGABRT, 0);
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace

int FormatFatalMessage(char* out, int size, unsigned code, unsigned flags, unsigned long address, int params) {
    int pos = Append(out, size, 0, "程序遇到未知异常，具体信息如下： \n代码：");
    pos = AppendHex(out, size, pos, code);
    pos = Append(out, size, pos, "  \n标志：");
    pos = AppendHex(out, size, pos, flags);
    pos = Append(out, size, pos, "  \n地址：");
    pos = AppendHex(out, size, pos, address);
    pos = Append(out, size, pos, " \n参数：");
    pos = AppendInt(out, size, pos, params);
    return Append(out, size, pos, "\n");
}

void InstallFatalHandlers() {
    struct sigaction sa {};
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(sig, &sa, nullptr);
    std::set_terminate(OnTerminate);
}
