/*
 * Leaves a short message when the process dies and hands it to the next start.
 * InstallFatalHandlers stores the report path in a static buffer before it registers the handlers,
 * which then format on the stack and write to stderr and the file. Both end the process through
 * the default signal action. On a later run TakeCrashReport reads and deletes the file, and
 * CrashLogAbout reduces its text to one line.
 */
#include "client/shell/fatal_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>

#include "platform/file_util.h"

namespace {

// Set once before the handlers are installed; read-only afterwards.
char g_reportFile[4096];

// Only async-signal-safe work below: fixed texts, hand-made digits, write(2).
int Append(char* out, int size, int pos, const char* text) {
    // Text that does not fit is cut, with the last byte kept for the terminator. The returned
    // position is the length so far, so calls can be chained.
    for (; *text && pos < size - 1; ++text) out[pos++] = *text;
    out[pos] = '\0';
    return pos;
}

int AppendHex(char* out, int size, int pos, unsigned long value) {
    // Digits are produced lowest first, padded to eight and then reversed: 11 gives 'B' and seven
    // zeros, which reads 0x0000000B. Sixteen digits cover a 64-bit value.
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
    // Negating in unsigned arithmetic keeps the smallest int defined, whose magnitude does not fit
    // an int.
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

void WriteAll(int fd, const char* text, int n) {
    // write() may take only part of the text, so the loop goes on with the rest; an error drops
    // what is left.
    while (n > 0) {
        const ssize_t rc = ::write(fd, text, static_cast<size_t>(n));
        if (rc <= 0) return;
        text += rc;
        n -= static_cast<int>(rc);
    }
}

void WriteMessage(unsigned code, unsigned long address) {
    char text[512];
    int n = FormatFatalMessage(text, sizeof text, code, 0, address, 0);
    WriteAll(STDERR_FILENO, text, n);
    if (g_reportFile[0] == '\0') return;
    // The window vanishes with the process: the file keeps the message for the next start.
    const int fd = ::open(g_reportFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_NOFOLLOW makes a symbolic link at the path fail here too; the message then went to stderr
    // only.
    if (fd < 0) return;
    WriteAll(fd, text, n);
    ::close(fd);
}

// The signal is blocked while its handler runs, so the raise at the end takes effect on return.
// The default action then ends the process, and the parent sees the real signal.
void OnFatalSignal(int sig, siginfo_t* info, void*) {
    // Only a fault the kernel reports has an address; a sent signal (kill, abort) has the sender's pid there.
    const bool fault = info && info->si_code > 0;
    WriteMessage(static_cast<unsigned>(sig), reinterpret_cast<unsigned long>(fault ? info->si_addr : nullptr));
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void OnTerminate() {
    WriteMessage(SIGABRT, 0);
    ::signal(SIGABRT, SIG_DFL);
    // With the default action restored first, abort() does not enter OnFatalSignal and write the
    // report a second time.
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

std::string CrashReportPath() {
    const std::string dir = RuntimeDir();
    return dir.empty() ? std::string() : dir + "/vistrel-crash.txt";
}

// The file is deleted once it could be opened, so a report is handed out only once. No path or no
// file gives an empty text.
std::string TakeCrashReport(const std::string& reportFile, std::time_t* when) {
    if (reportFile.empty()) return {};
    const int fd = ::open(reportFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    // The handler wrote the file as the process died, so its modification time is the time of the
    // crash; the current time stands in if fstat fails.
    if (when) *when = ::fstat(fd, &st) == 0 ? st.st_mtime : std::time(nullptr);
    std::string text;
    char buffer[1024];
    // The handler writes well under 1 KiB; anything much larger is not ours to show.
    for (ssize_t n; text.size() < 8192 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    ::unlink(reportFile.c_str());
    return text;
}

std::string CrashLogAbout(const std::string& report, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char time[32];
    std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
    // The report's code line, as the message box shows it ("代码：0x0000000B").
    std::string code;
    const size_t at = report.find("代码：");
    if (at != std::string::npos) {
        // Takes the text from the label up to the line end; the loop below drops the two blanks
        // the message format puts there.
        code = report.substr(at, report.find('\n', at) - at);
        while (!code.empty() && code.back() == ' ') code.pop_back();
    }
    return code.empty() ? std::string(time) : std::string(time) + " " + code;
}

void InstallFatalHandlers(const std::string& reportFile) {
    // The strict comparison leaves room for the terminator: 4095 bytes fit, and a longer path
    // turns the file off rather than being cut to a wrong name.
    if (reportFile.size() < sizeof g_reportFile) {
        std::memcpy(g_reportFile, reportFile.c_str(), reportFile.size() + 1);
    } else {
        g_reportFile[0] = '\0';
    }
    struct sigaction sa {};
    sa.sa_sigaction = OnFatalSignal;
    // SA_SIGINFO passes the fault address to the handler; SA_RESETHAND restores the default action
    // on entry, so each signal number is handled once.
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    // SIGABRT: abort() ends heap corruption the C library finds, failed assertions and qFatal.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
    std::set_terminate(OnTerminate);
}
