#pragma once
// One client connection of a simulated camera: the login, then requests answered in order, and a
// writer thread that sends replies, stream messages and alarms from a bounded queue (a slow client
// loses video up to the next key frame, never a reply).
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/devproto/device_protocol.h"
#include "tools/camsim/stream_source.h"

class CSimDevice;

class CSession : public IStreamSink {
  public:
    CSession(CSimDevice* device, int fd, std::string peer);
    ~CSession() override;

    void Start();
    // Ends the connection (bye: tell the client first) and joins the threads; not on them.
    void Close();
    // Ends the connection without joining (the session is reaped later).
    void Abort(bool bye);
    bool Finished() const { return m_finished; }
    bool LoggedIn() const { return m_loggedIn; }
    const std::string& Peer() const { return m_peer; }

    // Queued for sending; false once the session ended.
    void Send(const SharedMessage& message);
    void OnStreamMessage(const SharedMessage& message, Kind kind) override;

  private:
    void ReadLoop();
    void WriteLoop();
    bool Login();
    void Handle(const devproto::MessageHeader& h, const std::vector<uint8_t>& payload);
    void Reply(uint32_t seq, int32_t result, const void* data = nullptr, size_t length = 0);
    void StopStream();
    void Enqueue(const SharedMessage& message, Kind kind);

    CSimDevice* m_device;
    int m_fd;
    std::string m_peer;
    std::string m_user;
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_finished{false};

    std::mutex m_queueLock;
    std::condition_variable m_queueCv;
    std::deque<SharedMessage> m_queue;
    size_t m_queuedBytes = 0;
    bool m_waitKey = true;
    bool m_closing = false;
    bool m_byePending = false;

    std::mutex m_streamLock;
    CStreamSource* m_source = nullptr;
    int m_streamChannel = 0, m_streamKind = 0;

    std::thread m_reader, m_writer;
};
