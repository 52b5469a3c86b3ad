#pragma once
// One simulated camera on the device protocol: its listening socket, its client sessions, its live
// stream sources, and what it keeps (configuration, PTZ, captured serial data and talk audio).
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/camsim/device_config.h"
#include "tools/camsim/device_module.h"
#include "tools/camsim/ptz_state.h"
#include "tools/camsim/sim_module.h"
#include "tools/camsim/stream_source.h"

class CSession;

class CSimDevice {
  public:
    CSimDevice(SimWorld* world, int index);
    ~CSimDevice();

    bool Start();
    void Stop();

    int Index() const { return m_index; }
    std::string Label() const;  // "camera 0 (127.0.0.11:37777)"
    SimWorld* World() const { return m_world; }
    CDeviceConfig& Config() { return m_config; }
    CPtzState& Ptz() { return m_ptz; }
    const CPtzState& Ptz() const { return m_ptz; }

    // Credentials and channel count as the camera has them now.
    void Account(std::string* user, std::string* password, int* channels, std::string* model) const;
    CStreamSource* Source(int channel, int stream);

    void Broadcast(const std::vector<uint8_t>& message);
    void DropAll(bool bye);
    int Connections() const;

    // Talk: one client at a time.
    bool OpenTalk(CSession* session, int mode);
    void CloseTalk(CSession* session);
    void TalkData(CSession* session, const uint8_t* frame, size_t length);
    void SerialData(const uint8_t* data, size_t length);
    CaptureSnapshot Captured() const;

  private:
    std::vector<int> Listen(const std::string& address, int port, uint16_t* bound) const;
    void AcceptLoop();
    void Accept(int listenFd);
    void FollowNetworkSettings();
    void Reap(bool all);

    SimWorld* m_world;
    int m_index;
    CDeviceConfig m_config;
    CPtzState m_ptz;
    uint32_t m_clockBase;

    std::string m_address;  // where it listens (changed under the world's lock)
    int m_port = 0;         // the accept thread's
    std::string m_refusedTarget;
    std::mutex m_listenLock;       // m_listenFds against Stop; the accept thread alone changes them
    std::vector<int> m_listenFds;  // its address, and 127.0.0.1 at the same port for a loopback camera
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;

    mutable std::mutex m_sessionLock;
    std::vector<std::unique_ptr<CSession>> m_sessions;

    std::mutex m_sourceLock;
    std::map<std::pair<int, int>, std::unique_ptr<CStreamSource>> m_sources;

    mutable std::mutex m_captureLock;
    CaptureSnapshot m_capture;
    CSession* m_talker = nullptr;
    struct TalkDecoder;
    std::unique_ptr<TalkDecoder> m_talkDecoder;
};
