/*
 * Serves one accepted connection with two threads. The reader tells an HTTP client from a device
 * client, and for the latter logs it in and handles its requests one by one; the writer drains a
 * single queue to the socket. Replies and stream messages meet in Enqueue, so they leave in queue
 * order, while the login messages and the goodbye are written directly. m_queueLock guards the
 * queue, its byte count and the closing flags; m_streamLock guards the subscription. Either
 * thread's end shuts the socket down, which ends the other, and Close joins both before closing
 * the descriptor.
 */
#include "tools/camsim/session.h"

#include <sys/socket.h>

#include <cstring>

#include "platform/text_convert.h"
#include "sdk/devproto/config_blocks.h"
#include "sdk/devproto/login_auth.h"
#include "sdk/devproto/wire.h"
#include "tools/camsim/sim_device.h"
#include "tools/camsim/sim_http.h"
#include "tools/camsim/sim_log.h"

using namespace devproto;

namespace {

// 6 MiB, the backlog a slow client may build up before video and audio are dropped. Replies add to
// the count but are not held to it.
constexpr size_t kMaxQueuedBytes = 6u << 20;
constexpr int kSendTimeoutMs = 10000;
constexpr int kLoginTimeoutMs = 10000;
constexpr uint32_t kMaxRequestBytes = 64 * 1024;
// How long a new connection may take to show an HTTP request line before the camera sends its
// challenge (a browser or CGI client sends at once; device clients wait for the challenge).
constexpr int kHttpFirstMs = 250;

const char* StreamName(int stream) {
    return stream == 1 ? "main" : "sub";
}

}  // namespace

CSession::CSession(CSimDevice* device, int fd, std::string peer)
    : m_device(device), m_fd(fd), m_peer(std::move(peer)) {}

CSession::~CSession() {
    Close();
}

void CSession::Start() {
    m_writer = std::thread([this] { WriteLoop(); });
    m_reader = std::thread([this] { ReadLoop(); });
}

// A first call with bye leaves the socket open so the writer can finish the queue. A call without
// it, or one made when closing has already begun, shuts the socket down and so wakes a thread
// blocked on it. Nothing is joined here, so the session's own threads may call it.
void CSession::Abort(bool bye) {
    std::lock_guard lock(m_queueLock);
    if (bye && !m_closing) {
        m_byePending = true;
    } else {
        shutdown(m_fd, SHUT_RDWR);
    }
    m_closing = true;
    m_queueCv.notify_all();
}

// Joins both threads, so it must not run on either of them; a second call finds nothing left to
// do.
void CSession::Close() {
    Abort(false);
    if (m_reader.joinable()) m_reader.join();
    if (m_writer.joinable()) m_writer.join();
    if (m_fd >= 0) {
        CloseSocket(m_fd);
        m_fd = -1;
    }
}

// Queued as kInfo, so the size limit does not drop it; only a closing session does.
void CSession::Send(const SharedMessage& message) {
    Enqueue(message, kInfo);
}

void CSession::OnStreamMessage(const SharedMessage& message, Kind kind) {
    Enqueue(message, kind);
}

void CSession::Enqueue(const SharedMessage& message, Kind kind) {
    std::lock_guard lock(m_queueLock);
    if (m_closing) return;
    if (kind == kVideo || kind == kVideoKey) {
        // A key frame ends the wait before the size check, so one that does not fit starts the
        // wait again.
        if (kind == kVideoKey) m_waitKey = false;
        if (m_waitKey) return;
        if (m_queuedBytes + message->size() > kMaxQueuedBytes) {
            m_waitKey = true;  // the decoder can only start again at a key frame
            return;
        }
    } else if (kind == kAudio && m_queuedBytes + message->size() > kMaxQueuedBytes) {
        // Lost audio needs no waiting state: the next message that fits is queued.
        return;
    }
    m_queue.push_back(message);
    m_queuedBytes += message->size();
    m_queueCv.notify_one();
}

void CSession::WriteLoop() {
    for (;;) {
        SharedMessage m;
        {
            std::unique_lock lock(m_queueLock);
            m_queueCv.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            // A device that says goodbye first sends what it already queued (the reply to a reboot).
            if (m_closing && (m_queue.empty() || !m_byePending)) {
                // With a goodbye pending, this point is reached only when the queue is empty;
                // otherwise whatever is still queued is discarded.
                if (m_byePending) {
                    m_byePending = false;
                    // The send may take up to 2 s, and the lock is released so that Enqueue and
                    // Abort do not wait for it.
                    lock.unlock();
                    std::vector<uint8_t> bye = BuildMessage(kBye, 0, nullptr, 0);
                    SendAll(m_fd, bye.data(), bye.size(), 2000);
                    lock.lock();
                }
                // Also wakes a reader that is still waiting for a message.
                shutdown(m_fd, SHUT_RDWR);
                return;
            }
            m = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= m->size();
        }
        // Sent outside the lock, so a slow client does not block the stream sources that are
        // queuing.
        if (!SendAll(m_fd, m->data(), m->size(), kSendTimeoutMs)) {
            Abort(false);
            return;
        }
    }
}

void CSession::Reply(uint32_t seq, int32_t result, const void* data, size_t length) {
    if (seq == 0) return;  // posted, nobody waits
    std::vector<uint8_t> payload = CPayload().Int(result).Bytes(data, length).Data();
    Send(std::make_shared<const std::vector<uint8_t>>(
        BuildMessage(kReply, seq, payload.data(), payload.size())));
}

// Sends a nonce and expects a user name with a proof. The proof is worked out again here from the
// camera's password, that nonce and the name, so the login message holds no password.
bool CSession::Login() {
    ChallengeMsg challenge{};
    challenge.version = kVersion;
    if (!MakeNonce(challenge.nonce) ||
        !WriteMessage(m_fd, kChallenge, 0, &challenge, sizeof(challenge), 5000))
        return false;
    MessageHeader h{};
    std::vector<uint8_t> payload;
    if (ReadMessage(m_fd, &h, &payload, kLoginTimeoutMs, kLoginTimeoutMs, 1024) != ReadResult::kOk)
        return false;
    LoginMsg login{};
    // The size has to match exactly before the bytes are copied into the struct.
    if (h.type != kLogin || payload.size() != sizeof(login)) return false;
    std::memcpy(&login, payload.data(), sizeof(login));

    std::string user, password, model;
    int channels = 0;
    m_device->Account(&user, &password, &channels, &model);
    char expectedUser[kNameBytes];
    // The name is compared over all kNameBytes bytes, so what follows the text in the field counts
    // too. The same field goes into the proof.
    CopyUtf8(expectedUser, sizeof(expectedUser), user);
    uint8_t expected[kProofBytes];
    ComputeLoginProof(password, challenge.nonce, expectedUser, expected);
    bool ok = std::memcmp(expectedUser, login.user, kNameBytes) == 0 && ProofsEqual(expected, login.proof);

    // A refusal is answered as well, but with 0 channels and no model.
    LoginReplyMsg reply{};
    reply.result = ok ? kOk : kErrAuth;
    reply.channels = ok ? channels : 0;
    if (ok) CopyUtf8(reply.model, sizeof(reply.model), model);
    WriteMessage(m_fd, kLoginReply, 0, &reply, sizeof(reply), 5000);
    m_user = FieldText(login.user, sizeof(login.user));
    SimLog("%s: login from %s as \"%s\" %s", m_device->Label().c_str(), m_peer.c_str(), m_user.c_str(),
           ok ? "accepted" : "refused (wrong user or password)");
    return ok;
}

void CSession::ReadLoop() {
    // Browsers and device clients share the port. An HTTP client is served once and then falls
    // through to the clean-up at the end.
    if (SimHttpSpeaksFirst(m_fd, kHttpFirstMs)) {
        std::string what = ServeSimHttp(m_fd, m_device->World(), m_device->Index());
        SimLog("%s: %s from %s", m_device->Label().c_str(), what.c_str(), m_peer.c_str());
    } else if (Login()) {
        m_loggedIn = true;
        int idleLimitMs;
        {
            // Read once per login, so a later change of the limit applies to later sessions only.
            std::lock_guard lock(m_device->World()->lock);
            idleLimitMs = m_device->World()->idleLimitMs;
        }
        MessageHeader h{};
        std::vector<uint8_t> payload;
        for (;;) {
            ReadResult r = ReadMessage(m_fd, &h, &payload, idleLimitMs, kSendTimeoutMs, kMaxRequestBytes);
            if (r != ReadResult::kOk) {
                if (r == ReadResult::kBad)
                    SimLog("%s: bad message from %s, closing", m_device->Label().c_str(), m_peer.c_str());
                if (r == ReadResult::kTimeout)
                    SimLog("%s: %s sent nothing for %d s, closing", m_device->Label().c_str(), m_peer.c_str(),
                           idleLimitMs / 1000);
                break;
            }
            Handle(h, payload);
        }
        SimLog("%s: %s disconnected", m_device->Label().c_str(), m_peer.c_str());
    }
    // Reached on each way out, refused logins and HTTP included; StopStream does nothing without a
    // subscription.
    StopStream();
    m_device->CloseTalk(this);
    {
        std::lock_guard lock(m_queueLock);
        // When closing has already begun the socket is left alone, since a shutdown here could cut
        // off a goodbye the writer is still sending.
        if (!m_closing) {
            m_closing = true;
            shutdown(m_fd, SHUT_RDWR);
        }
        m_queueCv.notify_all();
    }
    // The reader's last act. The writer may still be running, so Close has to join it all the
    // same.
    m_finished = true;
}

void CSession::StopStream() {
    std::lock_guard lock(m_streamLock);
    if (!m_source) return;
    m_source->Unsubscribe(this);
    m_source = nullptr;
    SimLog("%s: %s stream of channel %d stopped for %s", m_device->Label().c_str(), StreamName(m_streamKind),
           m_streamChannel, m_peer.c_str());
}

// Runs on the reader thread, so a request is finished before the next is read.
void CSession::Handle(const MessageHeader& h, const std::vector<uint8_t>& payload) {
    CPayloadReader in(payload.data(), payload.size());
    const std::string label = m_device->Label();
    switch (h.type) {
        case kKeepAlive: {
            // Answered, so an idle client (no stream, no alarms) still hears from the camera.
            static const SharedMessage alive =
                std::make_shared<const std::vector<uint8_t>>(BuildMessage(kKeepAlive, 0, nullptr, 0));
            Send(alive);
            return;
        }
        case kStartStream: {
            StartStreamRequest request{};
            std::string user, password, model;
            int channels = 0;
            m_device->Account(&user, &password, &channels, &model);
            if (!in.Bytes(&request, sizeof(request)) || request.channel < 1 || request.channel > channels ||
                (request.stream != 0 && request.stream != 1)) {
                Reply(h.seq, kErrParam);
                return;
            }
            // The old stream ends before the reply is queued, so video queued after the reply
            // belongs to the new one.
            StopStream();
            // The reply goes first, then STREAM_INFO and the frames.
            Reply(h.seq, kOk);
            std::lock_guard lock(m_streamLock);
            {
                // Makes the new stream begin with a key frame. The scope ends before Subscribe,
                // because a message delivered from there would need m_queueLock in Enqueue. Here
                // m_streamLock is taken first and m_queueLock second; code that nests them the
                // other way round could deadlock.
                std::lock_guard q(m_queueLock);
                m_waitKey = true;
            }
            m_source = m_device->Source(request.channel, request.stream);
            m_streamChannel = request.channel;
            m_streamKind = request.stream;
            m_source->Subscribe(this);
            SimLog("%s: %s stream of channel %d started for %s", label.c_str(), StreamName(request.stream),
                   request.channel, m_peer.c_str());
            return;
        }
        case kStopStream:
            StopStream();
            Reply(h.seq, kOk);
            return;
        case kGetConfig:
        case kSetConfig: {
            int32_t command = 0;
            if (!in.Int(&command)) {
                Reply(h.seq, kErrParam);
                return;
            }
            std::vector<uint8_t> record(in.Rest(), in.Rest() + in.Left());
            int rc;
            std::string change;
            {
                // The camera is read or changed under the world's lock; the reply and the log line
                // follow after its release.
                std::lock_guard lock(m_device->World()->lock);
                SimCamera* camera = &m_device->World()->cameras[m_device->Index()];
                rc = h.type == kGetConfig ? m_device->Config().Get(command, &record, camera)
                                          : m_device->Config().Set(command, record, camera, &change);
            }
            if (h.type == kGetConfig) {
                Reply(h.seq, rc, rc == kOk ? record.data() : nullptr, rc == kOk ? record.size() : 0);
                return;
            }
            Reply(h.seq, rc);
            if (rc == kOk) {
                SimLog("%s: %s", label.c_str(), change.c_str());
            } else {
                SimLog("%s: configuration 0x%04X refused", label.c_str(), command);
            }
            // The reply has to be queued before the drop, as Enqueue discards messages once the
            // session is closing.
            if (rc == kOk && command == QV_CMD_REBOOT) m_device->DropAll(true);
            return;
        }
        case kGetSupport: {
            QV_SUPPORT_ATTR attr = m_device->Config().Support();
            Reply(h.seq, kOk, &attr, sizeof(attr));
            return;
        }
        case kPtz: {
            PtzRequest request{};
            if (!in.Bytes(&request, sizeof(request))) {
                Reply(h.seq, kErrParam);
                return;
            }
            std::string what;
            // Apply fills the text only when it accepts the code, so only then is it logged.
            int rc = m_device->Ptz().Apply(request.op, request.code, request.argument, &what);
            Reply(h.seq, rc);
            if (rc == kOk)
                SimLog("%s: %s", label.c_str(), what.c_str());
            else
                SimLog("%s: PTZ code 0x%04X refused", label.c_str(), request.code);
            return;
        }
        case kSerial:
            m_device->SerialData(payload.data(), payload.size());
            Reply(h.seq, kOk);
            return;
        case kTalkOpen: {
            int32_t mode = 0;
            // The chain stops at an unreadable or unknown mode, so OpenTalk is called for 1, 4 and
            // 5 only.
            bool ok =
                in.Int(&mode) && (mode == 1 || mode == 4 || mode == 5) && m_device->OpenTalk(this, mode);
            Reply(h.seq, ok ? kOk : kErrRefused);
            return;
        }
        case kTalkClose:
            m_device->CloseTalk(this);
            Reply(h.seq, kOk);
            return;
        case kTalkData: {
            int64_t time = 0;
            // The time is read only to step past it to the audio. Talk data gets no reply, not
            // even when it is too short.
            if (in.Int64(&time)) m_device->TalkData(this, in.Rest(), in.Left());
            return;
        }
        default:
            // An unknown type is answered with an error and the session goes on.
            Reply(h.seq, kErrParam);
            return;
    }
}
