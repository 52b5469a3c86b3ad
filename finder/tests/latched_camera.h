#pragma once
// A camera's web server on loopback that holds its answer to one request until the test lets it go:
// the test knows the camera has taken that request, does what it wants to race with it (a stop, a
// Cancel), then releases the answer. One connection at a time, one request per connection, answers
// chosen by the request line; every request line is kept.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/free_port.h"

class CLatchedCamera {
  public:
    using TAnswerFor = std::function<std::string(const std::string& requestLine)>;

    // Holds the answer to the first request whose line contains `latch`.
    CLatchedCamera(std::string latch, TAnswerFor answerFor)
        : m_latch(std::move(latch)), m_answerFor(std::move(answerFor)) {
        m_fd = ListenOnLoopback(8, &m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CLatchedCamera() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = m_released = true;
        }
        m_changed.notify_all();
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
    }

    uint16_t Port() const { return m_port; }
    // Waits up to `ms` for a request whose line contains `part`.
    bool WaitForRequest(const std::string& part, int ms) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return Seen(part); });
    }
    void Release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    std::vector<std::string> Requests() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

  private:
    bool Seen(const std::string& part) const {
        for (const std::string& l : m_lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    void Serve() {
        for (;;) {
            int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd p{c, POLLIN, 0};
                if (poll(&p, 1, 5000) != 1) break;
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            const std::string line = request.substr(0, request.find("\r\n"));
            {
                std::unique_lock lock(m_mutex);
                m_lines.push_back(line);
                m_changed.notify_all();
                if (!m_held && line.find(m_latch) != std::string::npos) {
                    m_held = true;
                    m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_released; });
                }
                if (m_stop) {
                    close(c);
                    return;
                }
            }
            const std::string answer = m_answerFor(line);
            send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(c);
        }
    }

    std::string m_latch;
    TAnswerFor m_answerFor;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_held = false, m_released = false, m_stop = false;
    std::thread m_thread;
};
