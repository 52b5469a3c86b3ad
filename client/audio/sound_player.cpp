// The alarm-sound player: a WAVE file played through a QAudioSink in the file's own format.
#include <QAudioSink>
#include <QBuffer>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "client/audio/async_sound.h"
#include "client/audio/audio_thread.h"
#include "client/audio/qt_audio.h"
#include "client/audio/wav_file.h"

namespace {

// Set once on the audio thread when the sound has ended; waited for on the caller's thread.
class CEndSignal {
  public:
    void Set(bool played) {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_ended) return;
        m_ended = true;
        m_played = played;
        m_changed.notify_all();
    }
    // True when the sound played to its end within `timeout`.
    bool Wait(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> g(m_lock);
        m_changed.wait_for(g, timeout, [this] { return m_ended; });
        return m_ended && m_played;
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ended = false;
    bool m_played = false;
};

// One sound being played; lives on the audio thread and is deleted there.
class CPlayback : public QObject {
  public:
    CPlayback(const QAudioDevice& device, const QAudioFormat& format, const WAVE_SOUND& sound,
              std::shared_ptr<CEndSignal> end)
        : m_samples(QByteArray::fromRawData(reinterpret_cast<const char*>(sound.data),
                                            static_cast<qsizetype>(sound.dataBytes))),
          m_buffer(&m_samples),
          m_sink(new QAudioSink(device, format, this)),
          m_lengthUs(static_cast<qint64>(sound.Frames() * 1000000 / static_cast<size_t>(sound.sampleRate))),
          m_end(std::move(end)) {}
    ~CPlayback() override { m_sink->stop(); }

    bool Start() {
        // Idle means the sink has taken the whole buffer, not that the device has played it: from then
        // on the play position is watched until it reaches the end.
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] { CheckPlayedToEnd(); });
        connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::IdleState && !m_poll.isActive()) {
                m_poll.start();
                CheckPlayedToEnd();
            }
            if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError) m_end->Set(false);
        });
        if (!m_buffer.open(QIODevice::ReadOnly)) return false;
        m_sink->start(&m_buffer);
        return m_sink->error() == QAudio::NoError;
    }

  private:
    void CheckPlayedToEnd() {
        constexpr qint64 kToleranceUs = 1000;
        if (m_sink->processedUSecs() + kToleranceUs < m_lengthUs) return;
        m_poll.stop();
        m_end->Set(true);
    }

    QByteArray m_samples;  // not a copy: the caller keeps the file's bytes until the playback is deleted
    QBuffer m_buffer;
    QAudioSink* m_sink;
    QTimer m_poll;
    qint64 m_lengthUs;
    std::shared_ptr<CEndSignal> m_end;
};

QAudioFormat FormatOf(const WAVE_SOUND& sound) {
    QAudioFormat format;
    format.setSampleRate(sound.sampleRate);
    format.setChannelCount(sound.channels);
    format.setSampleFormat(sound.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return format;
}

class CQtSoundPlayer : public ISoundPlayer {
  public:
    bool PlaySync(const std::string& wavPath) override {
        if (IsAudioThread()) return false;  // it would wait for itself
        const QAudioDevice device = DefaultAudioOutput();
        if (device.isNull()) return false;
        std::vector<uint8_t> bytes;
        WAVE_SOUND sound;
        if (!LoadWave(wavPath, &bytes, &sound)) return false;
        if (sound.Frames() == 0) return true;
        const QAudioFormat format = FormatOf(sound);
        if (!device.isFormatSupported(format)) return false;

        auto end = std::make_shared<CEndSignal>();
        CPlayback* playback = nullptr;
        RunOnAudioThread([&] {
            playback = new CPlayback(device, format, sound, end);
            if (!playback->Start()) {
                delete playback;
                playback = nullptr;
            }
        });
        if (!playback) return false;
        // A device that stalls must not hold the caller forever: allow the sound's length and a margin.
        const auto length =
            std::chrono::milliseconds(sound.Frames() * 1000 / static_cast<size_t>(sound.sampleRate));
        const bool played = end->Wait(length + std::chrono::seconds(3));
        if (!RunOnAudioThread([playback] { delete playback; })) delete playback;
        return played;
    }
};

// One sound of the asynchronous player: its bytes outlive its playback (declared first, freed last).
struct CPlayingSound {
    std::vector<uint8_t> bytes;
    std::unique_ptr<CPlayback> playback;
};

class CQtAsyncSoundPlayer : public IAsyncSoundPlayer {
  public:
    ~CQtAsyncSoundPlayer() override { Stop(); }

    void Play(const std::string& wavPath) override {
        auto sound = std::make_unique<CPlayingSound>();
        WAVE_SOUND wave;
        const bool loaded = LoadWave(wavPath, &sound->bytes, &wave) && wave.Frames() > 0;
        const QAudioDevice device = loaded ? DefaultAudioOutput() : QAudioDevice();
        const QAudioFormat format = FormatOf(wave);
        const bool playable = loaded && !device.isNull() && device.isFormatSupported(format);
        // m_current is touched only on the audio thread; each call waits until its part has run there.
        RunOnAudioThread([&] {
            m_current.reset();
            if (!playable) return;
            sound->playback =
                std::make_unique<CPlayback>(device, format, wave, std::make_shared<CEndSignal>());
            if (sound->playback->Start())
                m_current = std::move(sound);
            else
                sound->playback.reset();  // deleted on the thread that owns it
        });
    }

    void Stop() override {
        RunOnAudioThread([this] { m_current.reset(); });
    }

  private:
    std::unique_ptr<CPlayingSound> m_current;
};

}  // namespace

std::unique_ptr<IAsyncSoundPlayer> NewQtAsyncSoundPlayer() {
    return std::make_unique<CQtAsyncSoundPlayer>();
}

std::unique_ptr<ISoundPlayer> NewQtSoundPlayer() {
    return std::make_unique<CQtSoundPlayer>();
}
