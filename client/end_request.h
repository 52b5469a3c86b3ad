#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a service manager, Ctrl+C in a terminal) ask the client to end.
// The handler only writes a byte to a pipe; the UI thread reads it and calls `requested`. A second
// signal before the process has ended ends it at once, by that signal.
#include <functional>
#include <memory>

class QSocketNotifier;

class CEndRequest {
  public:
    // Needs the application object; one per process.
    explicit CEndRequest(std::function<void()> requested);
    // The signals end the process again as they did before.
    ~CEndRequest();
    CEndRequest(const CEndRequest&) = delete;
    CEndRequest& operator=(const CEndRequest&) = delete;

  private:
    void OnReadable();

    std::function<void()> m_requested;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
