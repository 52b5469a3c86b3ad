#pragma once
// SIGTERM, SIGINT and SIGHUP (a service manager, Ctrl+C in a terminal, a logout or a closing terminal)
// ask the client to end. The handler only writes a byte to a pipe; the UI thread reads it and calls
// `requested`. Once asked, further TERM and HUP are ignored: a logout and a closing terminal send them on
// their own, and they must not cut the exit. Only a second SIGINT, the user pressing Ctrl+C again, ends
// the process at once, by that signal, after saying on standard error what it leaves unfinished.
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

class CEndRequest {
  public:
    // Needs the application object; one per process.
    explicit CEndRequest(std::function<void()> requested);
    // The signals end the process again as they did before.
    ~CEndRequest();
    CEndRequest(const CEndRequest&) = delete;
    CEndRequest& operator=(const CEndRequest&) = delete;

    // What a second Ctrl+C written now would leave unfinished: the text it writes to standard error.
    // Any thread; the texts are kept until the process ends, as the handler may be reading one.
    static void SetUnfinished(std::string text);

  private:
    void OnReadable();

    std::function<void()> m_requested;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
