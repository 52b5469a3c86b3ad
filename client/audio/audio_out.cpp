// The players' sound out: samples queue in a bounded buffer that a QAudioSink pulls from.
#include <QAudioSink>
#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "client/audio/audio_thread.h"
#include "client/audio/pcm_queue.h"
#include "client/audio/qt_audio.h"

namespace {

constexpr int kOutRate = 8000;
constexpr size_t kQueueSamples = kOutRate / 2;  // 500 ms; a player that writes faster loses the excess
constexpr qsizetype kSinkBufferBytes = kOutRate * 2 / 10;  // 100 ms of latency in the device

// Hands out the queued samples and pads with silence, so the sink never runs dry and goes idle.
class CQueueDevice : public QIODevice {
  public:
    explicit CQueueDevice(std::shared_ptr<CPcmQueue> queue) : m_queue(std::move(queue)) {}
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // `data` need not be aligned for int16_t: samples go through an aligned chunk.
        const size_t bytes = static_cast<size_t>(maxSize) & ~size_t{1};
        size_t done = 0;
        int16_t chunk[512];
        while (done < bytes) {
            const size_t got = m_queue->Pop(chunk, std::min(std::size(chunk), (bytes - done) / 2));
            if (got == 0) break;
            std::memcpy(data + done, chunk, got * 2);
            done += got * 2;
        }
        std::memset(data + done, 0, bytes - done);
        return static_cast<qint64>(bytes);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    std::shared_ptr<CPcmQueue> m_queue;
};

class CSilentAudioOut : public IQvAudioOut {
  public:
    void Write(const int16_t*, size_t) override {}
};

class CQtAudioOut : public IQvAudioOut {
  public:
    // Built on the audio thread; null when the device cannot play.
    static CQtAudioOut* Open(const QAudioDevice& device) {
        QAudioFormat format;
        format.setSampleRate(kOutRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) return nullptr;
        auto out = std::make_unique<CQtAudioOut>();
        out->m_device = new CQueueDevice(out->m_queue);
        // Unbuffered: a read-ahead buffer in QIODevice would fill with padding and delay live sound.
        out->m_device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        out->m_sink = new QAudioSink(device, format);
        out->m_sink->setBufferSize(kSinkBufferBytes);
        out->m_sink->start(out->m_device);
        if (out->m_sink->error() != QAudio::NoError) return nullptr;
        return out.release();
    }

    ~CQtAudioOut() override {
        // Torn down where the sink lives; when the audio thread is already gone, here.
        auto close = [this] {
            if (m_sink) m_sink->stop();
            delete m_sink;
            delete m_device;
        };
        if (!RunOnAudioThread(close)) close();
    }

    void Write(const int16_t* pcm, size_t samples) override { m_queue->Push(pcm, samples); }

  private:
    std::shared_ptr<CPcmQueue> m_queue = std::make_shared<CPcmQueue>(kQueueSamples);
    CQueueDevice* m_device = nullptr;
    QAudioSink* m_sink = nullptr;
};

}  // namespace

IQvAudioOut* NewQtAudioOut() {
    const QAudioDevice device = DefaultAudioOutput();
    IQvAudioOut* out = nullptr;
    if (!device.isNull()) RunOnAudioThread([&] { out = CQtAudioOut::Open(device); });
    return out ? out : new CSilentAudioOut;
}

void InstallQtAudio() {
    QVP_SetAudioOutFactory(&NewQtAudioOut);
}
