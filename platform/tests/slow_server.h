// A TCP server on loopback that is slow on purpose: it accepts every connection, reads what the peer
// sends, and answers only after a delay (or never). Tests of windows that must not freeze while a camera
// or a web service is slow stand it in place of that peer. Header-only, plain POSIX: every folder's tests
// may include it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/free_port.h"

namespace suite_test {

class CSlowServer {
 public:
  // answerAfterMs < 0: never answer (hold the connection open until the server goes).
  explicit CSlowServer(int answerAfterMs = -1, std::string answer = {})
      : m_answerAfterMs(answerAfterMs), m_answer(std::move(answer)) {
    m_listen = ListenOnLoopback(64, &m_port);
    m_thread = std::thread([this] { Run(); });
  }
  ~CSlowServer() {
    m_stop = true;
    m_thread.join();
    for (int fd : m_clients) ::close(fd);
    if (m_listen >= 0) ::close(m_listen);
  }
  CSlowServer(const CSlowServer&) = delete;
  CSlowServer& operator=(const CSlowServer&) = delete;

  uint16_t Port() const { return m_port; }
  int Accepted() const { return m_accepted.load(); }
  // Everything received so far, all connections in arrival order.
  std::string Received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }

 private:
  struct Client {
    int fd;
    std::chrono::steady_clock::time_point since;
    bool answered;
  };

  void Run() {
    std::vector<Client> clients;
    while (!m_stop) {
      std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
      for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
      ::poll(fds.data(), fds.size(), 20);
      if (fds[0].revents & POLLIN) {
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          clients.push_back({fd, std::chrono::steady_clock::now(), false});
          ++m_accepted;
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_received.append(buf, static_cast<size_t>(n));
        }
      }
      auto now = std::chrono::steady_clock::now();
      for (Client& c : clients) {
        if (c.answered || m_answerAfterMs < 0) continue;
        if (now - c.since >= std::chrono::milliseconds(m_answerAfterMs)) {
          if (!m_answer.empty()) ::send(c.fd, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
          ::shutdown(c.fd, SHUT_WR);
          c.answered = true;
        }
      }
    }
    for (const Client& c : clients) m_clients.push_back(c.fd);
  }

  int m_listen = -1;
  uint16_t m_port = 0;
  const int m_answerAfterMs;
  const std::string m_answer;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_accepted{0};
  mutable std::mutex m_mutex;
  std::string m_received;
  std::vector<int> m_clients;  // closed by the destructor, after the thread is joined
  std::thread m_thread;
};

}  // namespace suite_test
