#include "client/end_request.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_requested{false};
std::atomic<int> g_interrupts{0};
std::atomic<const std::string*> g_unfinished{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<const std::string*>::is_always_lock_free,
              "used inside a signal handler");

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void OnEndSignal(int sig) {
    const int saved = errno;
    if (sig == SIGINT && g_interrupts.fetch_add(1) > 0) {
        // Ctrl+C again: the user gives up on the exit. Say what is left, then the default action,
        // delivered when this handler returns.
        if (const std::string* text = g_unfinished.load())
            WriteAll(STDERR_FILENO, text->data(), text->size());
        ::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
        errno = saved;
        return;
    }
    if (!g_requested.exchange(true)) {
        const char byte = static_cast<char>(sig);
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    }
    errno = saved;
}

}  // namespace

CEndRequest::CEndRequest(std::function<void()> requested) : m_requested(std::move(requested)) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the signals keep their default action
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { OnReadable(); });
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    // One handler at a time, so a TERM cannot interrupt the INT handler between its count and its end.
    for (int sig : kEndSignals) sigaddset(&sa.sa_mask, sig);
    for (int sig : kEndSignals) ::sigaction(sig, &sa, nullptr);
}

CEndRequest::~CEndRequest() {
    if (!m_notifier) return;
    for (int sig : kEndSignals) ::signal(sig, SIG_DFL);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CEndRequest::SetUnfinished(std::string text) {
    static std::mutex lock;
    // Never shrinks nor goes, not even at the process's end: the handler may be reading any of them.
    static auto* texts = new std::deque<std::string>;
    std::lock_guard<std::mutex> g(lock);
    texts->push_back(std::move(text));
    g_unfinished.store(&texts->back());
}

void CEndRequest::OnReadable() {
    char buffer[16];
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    if (m_requested) m_requested();
}
