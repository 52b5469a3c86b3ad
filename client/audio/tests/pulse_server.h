#pragma once
// A private sound server with one null sink and one null source, for tests that need a real device.
// It runs in a temporary folder of its own and is reached through PULSE_SERVER; it is never the
// user's server.
#include <sys/types.h>

#include <string>

class CPulseServer {
  public:
    CPulseServer();  // Running() tells whether it came up
    ~CPulseServer();
    bool Running() const { return m_pid > 0; }
    const std::string& Error() const { return m_error; }

  private:
    void Kill();
    pid_t m_pid = -1;
    std::string m_dir;
    std::string m_error;
};
