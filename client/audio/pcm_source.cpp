// The microphone: a QAudioSource on the audio thread, its bytes cut into buffers of the asked size.
#include <QAudioSource>
#include <QIODevice>
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "client/audio/audio_thread.h"
#include "client/audio/qt_audio.h"

namespace {

using BufferFn = std::function<void(const uint8_t*, size_t)>;

// One capture from Start to Stop. Lives on the audio thread and is deleted there, which also drops any
// readyRead still queued for it, so no buffer is delivered after that.
class CCaptureSession : public QObject {
  public:
    CCaptureSession(const QAudioDevice& device, const QAudioFormat& format, size_t bufferBytes, BufferFn fn)
        : m_source(new QAudioSource(device, format, this)),
          m_bufferBytes(bufferBytes),
          m_onBuffer(std::move(fn)) {
        m_pending.reserve(bufferBytes);
    }
    ~CCaptureSession() override { m_source->stop(); }

    bool Start() {
        m_input = m_source->start();
        if (!m_input || m_source->error() != QAudio::NoError) return false;
        connect(m_input, &QIODevice::readyRead, this, [this] { Drain(); });
        return true;
    }

  private:
    void Drain() {
        char chunk[4096];
        for (;;) {
            const qint64 n = m_input->read(chunk, sizeof(chunk));
            if (n <= 0) return;
            for (qint64 i = 0; i < n;) {
                const size_t take =
                    std::min<size_t>(m_bufferBytes - m_pending.size(), static_cast<size_t>(n - i));
                m_pending.insert(m_pending.end(), chunk + i, chunk + i + take);
                i += static_cast<qint64>(take);
                if (m_pending.size() == m_bufferBytes) {
                    m_onBuffer(m_pending.data(), m_pending.size());
                    m_pending.clear();
                }
            }
        }
    }

    QAudioSource* m_source;
    QIODevice* m_input = nullptr;  // owned by m_source
    size_t m_bufferBytes;
    BufferFn m_onBuffer;
    std::vector<uint8_t> m_pending;
};

void Close(CCaptureSession* session) {
    if (!session) return;
    if (!RunOnAudioThread([session] { delete session; })) delete session;
}

// Buffers come on the audio thread; Stop (and Start, which stops first) must not be called from inside
// the buffer callback.
class CQtPcmSource : public IPcmSource {
  public:
    ~CQtPcmSource() override { Stop(); }

    bool Start(int sampleRate, int bytesPerBuffer, BufferFn onBuffer) override {
        Stop();
        if (sampleRate <= 0 || bytesPerBuffer <= 0 || bytesPerBuffer % 2 != 0 || !onBuffer) return false;
        const QAudioDevice device = DefaultAudioInput();
        if (device.isNull()) return false;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) return false;
        CCaptureSession* session = nullptr;
        RunOnAudioThread([&] {
            session =
                new CCaptureSession(device, format, static_cast<size_t>(bytesPerBuffer), std::move(onBuffer));
            if (!session->Start()) {
                delete session;
                session = nullptr;
            }
        });
        if (!session) return false;
        CCaptureSession* previous;  // from a Start that raced this one
        {
            std::lock_guard<std::mutex> g(m_lock);
            previous = std::exchange(m_session, session);
        }
        Close(previous);
        return true;
    }

    void Stop() override {
        CCaptureSession* session;
        {
            std::lock_guard<std::mutex> g(m_lock);
            session = std::exchange(m_session, nullptr);
        }
        Close(session);
    }

  private:
    std::mutex m_lock;
    CCaptureSession* m_session = nullptr;
};

}  // namespace

std::unique_ptr<IPcmSource> NewQtPcmSource() {
    return std::make_unique<CQtPcmSource>();
}
