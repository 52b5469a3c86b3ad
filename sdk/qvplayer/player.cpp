#include "sdk/qvplayer/player.h"

#include <algorithm>
#include <atomic>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

#include "sdk/qvplayer/snapshot.h"

namespace {

using Clock = std::chrono::steady_clock;

// A live queue this long means the pane cannot keep up: it is emptied and decoding waits for the
// next key frame, so latency stays bounded.
constexpr size_t kMaxQueuedFrames = 50;
constexpr size_t kMaxQueuedBytes = 32 * 1024 * 1024;
constexpr int kMaxPictureSide = 8192;
// How long a caller waits for a picture in progress to leave the pane and the draw callback.
constexpr auto kIdleWait = std::chrono::seconds(2);

// The live view sets one volume for every live pane (through any one of their players); a player that
// plays a file keeps its own.
std::atomic<int> g_liveVolume{0xFFFF};

// How long a file's read may be out before its disk counts as not answering: the bound the client keeps
// for every call on a recording drive.
std::atomic<int> g_readBoundMs{5000};

std::chrono::milliseconds ReadBound() {
    return std::chrono::milliseconds(g_readBoundMs.load());
}

// The player whose live frames this thread decodes (a pool worker), if any.
thread_local const CPlayer* t_draining = nullptr;

EAudioFormat FormatOfCodec(int codec) {
    return codec == kAudioG726 ? EAudioFormat::kG726_16 : EAudioFormat::kAlaw;
}

}  // namespace

void SetPlayerReadBound(int ms) {
    g_readBoundMs = ms > 0 ? ms : 5000;
}

CPlayer::CPlayer(QVP_HANDLE handle, IQvAudioOut* audioOut) : m_handle(handle), m_audioOut(audioOut) {
    m_fpsStart = Clock::now();
    m_kept = av_frame_alloc();
    m_thread = std::thread([this] { Run(); });
}

CPlayer::~CPlayer() {
    Shutdown();
    if (m_feed) m_feed->Close();
    av_frame_free(&m_kept);
}

bool CPlayer::OnWorkerThread() const {
    return t_draining == this || std::this_thread::get_id() == m_thread.get_id();
}

bool CPlayer::Shutdown() {
    if (OnWorkerThread()) return false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
        // A worker waiting for a frame of a disk that does not answer leaves at once; the file's thread
        // ends by itself.
        if (m_feed) m_feed->Close();
    }
    // No frame is scheduled once m_quit is set, and none is decoded once this returns.
    CLiveDecodePool::Instance().Forget(this);
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    return true;
}

bool CPlayer::WaitIdle(std::unique_lock<std::mutex>& lock) {
    if (OnWorkerThread()) return true;
    return m_idle.wait_for(lock, kIdleWait, [this] { return !m_busy; });
}

template <typename F>
int CPlayer::ChangeOutputs(F&& change) {
    std::unique_lock<std::mutex> lock(m_lock);
    change();
    // The old pane or callback is not called once this returns 0.
    return WaitIdle(lock) ? 0 : QVP_ERR_BUSY;
}

int CPlayer::SetWindow(IQvFrameSink* sink) {
    return ChangeOutputs([&] { m_sink = sink; });
}

int CPlayer::SetDrawCallback(QVP_DrawCallback cb, intptr_t user) {
    return ChangeOutputs([&] { m_drawCb = cb, m_drawUser = user; });
}

int CPlayer::SetMessageCallback(QVP_MessageCallback cb, intptr_t user) {
    return ChangeOutputs([&] { m_msgCb = cb, m_msgUser = user; });
}

int CPlayer::OpenStream(const STREAM_INFO& info) {
    if (info.width <= 0 || info.height <= 0 || info.width > kMaxPictureSide ||
        info.height > kMaxPictureSide) {
        return QVP_ERR_PARAM;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_mode == EMode::kFile) StopFileLocked();
    m_mode = EMode::kLive;
    m_info = info;
    {
        std::lock_guard<std::mutex> audio(m_audioLock);
        m_audioDecoder.Reset(FormatOfCodec(info.audioCodec));
    }
    return 0;
}

int CPlayer::Play() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_mode == EMode::kFile) {
        if (!m_feed) return QVP_ERR_STATE;
        if (m_fileState == QVP_STATE_STOPPED && m_fileEnded) {
            MoveFileLocked(0);
            m_position = 0;
            m_flushDecoder = true;
        }
        m_fileState = QVP_STATE_PLAYING;
        m_stepRequests = 0;  // steps left over from the pause do not run at the next one
        m_fileStarted = true;
        m_clockBase = Clock::now();
        m_clockBaseMs = m_position;
        ++m_generation;
        m_wake.notify_all();
        return 0;
    }
    m_mode = EMode::kLive;
    m_playing = true;
    m_hidden = false;
    return 0;
}

void CPlayer::DropLiveQueueLocked() {
    m_queue.clear();
    m_queueBytes = 0;
    m_flushDecoder = true;
}

int CPlayer::ResetStream() {
    IQvFrameSink* sink;
    bool idle;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_mode != EMode::kLive) return QVP_ERR_STATE;
        DropLiveQueueLocked();
        ++m_generation;
        idle = WaitIdle(lock);
        sink = m_sink;
    }
    if (sink) sink->ClearPicture();
    return idle ? 0 : QVP_ERR_BUSY;
}

int CPlayer::Stop() {
    IQvFrameSink* sink;
    bool idle;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_mode == EMode::kFile) {
            if (m_feed) {
                m_fileState = QVP_STATE_STOPPED;
                m_stepRequests = 0;
                MoveFileLocked(0);
                m_position = 0;
            }
        } else {
            m_playing = false;
            DropLiveQueueLocked();
        }
        m_flushDecoder = true;
        ++m_generation;
        idle = WaitIdle(lock);
        sink = m_sink;
    }
    if (sink) sink->ClearPicture();
    return idle ? 0 : QVP_ERR_BUSY;
}

int CPlayer::SetPictureSize(int width, int height) {
    if (width < 0 || height < 0 || width > kMaxPictureSide || height > kMaxPictureSide) return QVP_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_lock);
    m_announcedWidth = width;
    m_announcedHeight = height;
    return 0;
}

int CPlayer::InputVideo(const uint8_t* data, int length, bool key, uint32_t) {
    if (!data || length <= 0) return QVP_ERR_PARAM;
    LiveFrame frame{std::vector<uint8_t>(data, data + length), key};  // copied before the lock is taken
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_quit || m_mode != EMode::kLive || !m_playing) return QVP_ERR_STATE;
    m_hidden = false;
    if (m_queue.size() >= kMaxQueuedFrames || m_queueBytes + size_t(length) > kMaxQueuedBytes)
        DropLiveQueueLocked();
    m_queue.push_back(std::move(frame));
    m_queueBytes += size_t(length);
    // Scheduled under the lock, so that Shutdown() cannot slip between and leave the pool holding us.
    if (!m_scheduled) {
        m_scheduled = true;
        CLiveDecodePool::Instance().Schedule(this);
    }
    return 0;
}

int CPlayer::InputAudio(const uint8_t* data, int length) {
    if (!data || length <= 0) return QVP_ERR_PARAM;
    size_t payload = 0;
    if (!ReadDeviceAudioHeader(data, size_t(length), &payload)) return QVP_ERR_PARAM;
    EAudioFormat format;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_mode != EMode::kLive || !m_playing) return QVP_ERR_STATE;
        format = FormatOfCodec(m_info.audioCodec);
    }
    PlayAudio(data + kDeviceAudioHeaderBytes, payload, format, true);
    return 0;
}

void CPlayer::PlayAudio(const uint8_t* payload, size_t length, EAudioFormat format, bool live) {
    std::lock_guard<std::mutex> audio(m_audioLock);
    if (m_mute || !m_audioOut) return;
    if (m_audioDecoder.Format() != format) m_audioDecoder.Reset(format);
    int16_t pcm[2048];
    const size_t n = m_audioDecoder.Decode(payload, length, pcm, 2048);
    const int volume = live ? g_liveVolume.load() : m_volume;
    if (volume != 0xFFFF) {
        for (size_t i = 0; i < n; ++i) pcm[i] = int16_t(int32_t(pcm[i]) * volume / 0xFFFF);
    }
    m_audioOut->Write(pcm, n);
}

int CPlayer::Hide() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_hidden = true;
    return WaitIdle(lock) ? 0 : QVP_ERR_BUSY;
}

int CPlayer::DropPicture() {
    IQvFrameSink* sink;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        sink = m_sink;
    }
    if (sink) sink->ClearPicture();
    return 0;
}

int CPlayer::SetDecoding(bool on) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (on && !m_decoding) m_flushDecoder = true;  // resume at a key frame
    m_decoding = on;
    return 0;
}

int CPlayer::OpenFile(const std::string& path, int startPercent) {
    // The playback page passes a negative start for a time in the gap before a file: play it from
    // its start.
    if (startPercent > 100) return QVP_ERR_PARAM;
    startPercent = std::max(startPercent, 0);
    // Opened and walked on the caller's thread, which must be one that may wait on the disk; no lock of
    // the player is held meanwhile.
    int error = QVP_ERR_FILE;
    std::unique_ptr<CMediaFileReader> reader = CMediaFileReader::Open(path, &error);
    if (!reader) return error;
    const uint32_t start = static_cast<uint32_t>(uint64_t(reader->DurationMs()) * startPercent / 100);
    reader->SeekTo(start);
    const int codec = reader->AudioCodec();
    std::shared_ptr<CFileFeed> feed = CFileFeed::Start(std::move(reader));
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_quit) {
        // Destroyed while the file was being opened: its reading thread ends at once.
        feed->Close();
        return QVP_ERR_STATE;
    }
    m_playing = false;
    DropLiveQueueLocked();
    if (m_feed) m_feed->Close();
    m_feed = std::move(feed);
    m_held.reset();
    m_mode = EMode::kFile;
    m_fileState = QVP_STATE_STOPPED;
    m_fileStarted = false;
    m_fileEnded = false;
    m_damageTold = false;
    m_silenceTold = false;
    m_stepRequests = 0;
    m_position = start;
    ++m_readerMoves;
    m_flushDecoder = true;
    ++m_generation;
    {
        std::lock_guard<std::mutex> audio(m_audioLock);
        m_audioDecoder.Reset(FormatOfCodec(codec));
    }
    WaitIdle(lock);
    return 0;
}

int CPlayer::Pause() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_mode != EMode::kFile || !m_feed) return QVP_ERR_STATE;
    m_fileState = QVP_STATE_PAUSED;
    ++m_generation;
    m_wake.notify_all();
    return 0;
}

void CPlayer::MoveFileLocked(uint32_t timeMs) {
    m_feed->MoveTo(timeMs);
    ++m_readerMoves;
    m_held.reset();
    m_fileEnded = false;
}

void CPlayer::StopFileLocked() {
    if (m_feed) m_feed->Close();
    m_feed.reset();
    m_held.reset();
    ++m_readerMoves;
    m_fileState = QVP_STATE_STOPPED;
    m_stepRequests = 0;
    m_position = 0;
    m_flushDecoder = true;
    ++m_generation;
}

int CPlayer::CloseFile() {
    IQvFrameSink* sink;
    bool idle;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_mode != EMode::kFile) return QVP_ERR_STATE;
        StopFileLocked();
        m_mode = EMode::kIdle;
        idle = WaitIdle(lock);
        sink = m_sink;
    }
    if (sink) sink->ClearPicture();
    return idle ? 0 : QVP_ERR_BUSY;
}

int CPlayer::Seek(int percent) {
    if (percent < 0 || percent > 100) return QVP_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_mode != EMode::kFile || !m_feed) return QVP_ERR_STATE;
    const uint32_t target = static_cast<uint32_t>(uint64_t(m_feed->Reader().DurationMs()) * percent / 100);
    MoveFileLocked(target);
    m_position = target;
    m_clockBase = Clock::now();
    m_clockBaseMs = target;  // frames between the key frame and the target pass at once
    m_flushDecoder = true;
    ++m_generation;
    m_wake.notify_all();
    return 0;
}

int CPlayer::StepFrame() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_mode != EMode::kFile || !m_feed || m_fileState != QVP_STATE_PAUSED) return QVP_ERR_STATE;
    ++m_stepRequests;
    m_wake.notify_all();
    return 0;
}

int CPlayer::GetState(int* state) {
    if (!state) return QVP_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_mode == EMode::kFile) {
        *state = m_fileState;
    } else {
        *state = m_playing ? QVP_STATE_PLAYING : QVP_STATE_STOPPED;
    }
    return 0;
}

int CPlayer::GetRate(int* rate) {
    if (!rate) return QVP_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_lock);
    *rate = m_rate;
    return 0;
}

int CPlayer::SetRate(int rate) {
    if (rate < -15 || rate > 15) return QVP_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_lock);
    m_rate = rate;
    m_clockBase = Clock::now();
    m_clockBaseMs = m_position;
    ++m_generation;
    m_wake.notify_all();
    return 0;
}

double CPlayer::Speed() const {
    return m_rate >= 0 ? m_rate + 1.0 : 1.0 / (1 - m_rate);
}

int CPlayer::GetTimes(int* played) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (played) *played = 0;
    if (m_mode != EMode::kFile || !m_feed) return QVP_ERR_STATE;
    if (played) *played = static_cast<int>(m_position / 1000);
    return static_cast<int>((m_feed->Reader().DurationMs() + 500) / 1000);
}

int CPlayer::SetMute(int mute) {
    std::lock_guard<std::mutex> audio(m_audioLock);
    m_mute = mute != 0;
    return 0;
}

int CPlayer::GetMute(int* mute) {
    if (!mute) return QVP_ERR_PARAM;
    std::lock_guard<std::mutex> audio(m_audioLock);
    *mute = m_mute ? 1 : 0;
    return 0;
}

int CPlayer::SetVolume(int left, int right) {
    (void)right;  // mono sound: the left word sets the level
    if (left < 0 || left > 0xFFFF) return QVP_ERR_PARAM;
    bool file;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        file = m_mode == EMode::kFile;
    }
    if (!file) {
        g_liveVolume = left;
        return 0;
    }
    std::lock_guard<std::mutex> audio(m_audioLock);
    m_volume = left;
    return 0;
}

int CPlayer::GetVolume(int* volume) {
    if (!volume) return QVP_ERR_PARAM;
    bool file;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        file = m_mode == EMode::kFile;
    }
    if (!file) {
        *volume = g_liveVolume;
        return 0;
    }
    std::lock_guard<std::mutex> audio(m_audioLock);
    *volume = m_volume;
    return 0;
}

int CPlayer::Snapshot(const std::string& path, bool jpeg, int quality) {
    // Converted here, at the picture's full size, from the decoded picture the worker keeps.
    RgbPicture copy;
    {
        std::lock_guard<std::mutex> picture(m_pictureLock);
        if (m_keptW <= 0 || m_keptH <= 0) return QVP_ERR_NO_PICTURE;
        CPictureConverter converter;
        if (!converter.ConvertWhole(m_kept, &copy)) return QVP_ERR_NO_PICTURE;
    }
    const bool ok = jpeg ? WriteJpegFile(path, copy, quality) : WriteBmpFile(path, copy);
    return ok ? 0 : QVP_ERR_FILE;
}

int CPlayer::ToggleAutoAdjust() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_autoAdjust = !m_autoAdjust;
    return 0;
}

int CPlayer::GetAutoAdjust() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_autoAdjust ? 1 : 0;
}

int CPlayer::SetDisplayRegion(int left, int top, int right, int bottom, bool restore) {
    int paneW = 0, paneH = 0;
    IQvFrameSink* sink;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (restore) {
            m_region = QvRegion{};
            return 0;
        }
        sink = m_sink;
    }
    if (sink) sink->GetPaneSize(&paneW, &paneH);
    int picW, picH;
    {
        std::lock_guard<std::mutex> picture(m_pictureLock);
        picW = m_keptW;
        picH = m_keptH;
    }
    if (picW <= 0 || picH <= 0) return QVP_ERR_NO_PICTURE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    std::lock_guard<std::mutex> lock(m_lock);
    // The region is given in pane coordinates of what the pane shows now (possibly a region already).
    const QvRegion cur = m_region.w > 0 ? m_region : QvRegion{0, 0, picW, picH};
    int ox, oy;
    QvFitPlacement(paneW, paneH, cur.w, cur.h, m_autoAdjust, &ox, &oy);
    const int shownW = paneW > 0 ? paneW - 2 * ox : cur.w;
    const int shownH = paneH > 0 ? paneH - 2 * oy : cur.h;
    if (shownW <= 0 || shownH <= 0) return QVP_ERR_PARAM;
    auto mapX = [&](int x) { return cur.x + int(int64_t(std::clamp(x - ox, 0, shownW)) * cur.w / shownW); };
    auto mapY = [&](int y) { return cur.y + int(int64_t(std::clamp(y - oy, 0, shownH)) * cur.h / shownH); };
    QvRegion r{mapX(left), mapY(top), 0, 0};
    r.w = mapX(right) - r.x;
    r.h = mapY(bottom) - r.y;
    if (r.w < 2 || r.h < 2) return QVP_ERR_PARAM;
    m_region = r;
    return 0;
}

int CPlayer::ReadParam(int id, int32_t* buffer) {
    if (id != 0 || !buffer) return QVP_ERR_PARAM;
    std::lock_guard<std::mutex> picture(m_pictureLock);
    buffer[0] = static_cast<int32_t>(m_decoder.Decoded());
    buffer[1] = static_cast<int32_t>(m_decoder.Dropped());
    buffer[2] = m_fps;
    buffer[3] = m_keptH;
    buffer[4] = m_keptW;
    return 0;
}

void CPlayer::DecodeAndPresent(const uint8_t* data, size_t length, bool key) {
    if (!m_decoder.Decode(data, length, key)) return;
    {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        av_frame_unref(m_kept);
        if (av_frame_ref(m_kept, m_decoder.Picture()) == 0) {
            m_keptW = m_kept->width;
            m_keptH = m_kept->height;
        } else {
            m_keptW = m_keptH = 0;
        }
        ++m_fpsCount;
        const auto now = Clock::now();
        if (now - m_fpsStart >= std::chrono::seconds(1)) {
            m_fps = m_fpsCount;
            m_fpsCount = 0;
            m_fpsStart = now;
        }
    }
    Present();
}

void CPlayer::Present() {
    IQvFrameSink* sink;
    QVP_DrawCallback drawCb;
    intptr_t drawUser;
    QvRegion region;
    bool autoAdjust;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Hidden or shown nowhere: nothing is converted.
        if (m_hidden || (!m_sink && !m_drawCb)) return;
        sink = m_sink;
        drawCb = m_drawCb;
        drawUser = m_drawUser;
        region = m_region;
        autoAdjust = m_autoAdjust;
    }
    const int picW = m_decoder.Width(), picH = m_decoder.Height();
    int paneW = 0, paneH = 0;
    double ratio = 1.0;
    if (sink) {
        sink->GetPaneSize(&paneW, &paneH);
        ratio = std::clamp(sink->GetPixelRatio(), 1.0, 4.0);
    }
    QvDisplayGeometry g;
    if (!QvComputeDisplayGeometry(picW, picH, region, paneW, paneH, autoAdjust, &g)) return;
    // The rectangle's size in device pixels: what the pane paints 1:1.
    const int w = std::max(1, int(g.w * ratio + 0.5)), h = std::max(1, int(g.h * ratio + 0.5));
    // One conversion, from the decoded picture straight into the buffer the pane paints (lent by the pane,
    // else the player's own); the overlay is drawn on it, so it never reaches snapshots.
    QVP_PICTURE pic{};
    const bool borrowed = sink && sink->LendBuffer(w, h, &pic);
    const bool lent = borrowed && pic.pixels && pic.width == w && pic.height == h && pic.stride >= w * 4;
    if (!lent) {
        if (borrowed) sink->ReturnBuffer();
        m_display.resize(size_t(w) * h);
        pic = QVP_PICTURE{reinterpret_cast<uint8_t*>(m_display.data()), w, h, w * 4};
    }
    if (!m_converter.Convert(m_decoder.Picture(), g.source, w, h, pic.pixels, pic.stride)) {
        if (lent) sink->ReturnBuffer();
        return;
    }
    if (drawCb) drawCb(m_handle, &pic, w, h, paneW, paneH, g.ox, g.oy, picW, picH, drawUser);
    if (sink) sink->ShowPicture(pic, g.ox, g.oy, g.w, g.h);
    ++m_framesShown;
}

ILiveWork::Drained CPlayer::DrainLive() {
    std::unique_lock<std::mutex> lock(m_lock);
    t_draining = this;
    Drained drained;
    // The frames there now; later ones wait for the next turn, so one stream cannot hold a worker.
    for (size_t n = m_queue.size();
         n > 0 && !m_quit && m_mode == EMode::kLive && m_playing && !m_queue.empty();) {
        if (m_busy) {
            // The player's own thread is still on a picture of the file it played before: the decoder is
            // one, so its turn ends first.
            m_idle.wait(lock, [this] { return !m_busy; });
            continue;
        }
        --n;
        const bool flush = m_flushDecoder;
        LiveFrame frame = std::move(m_queue.front());
        m_queue.pop_front();
        m_queueBytes -= frame.data.size();
        m_flushDecoder = false;
        const bool decoding = m_decoding;
        m_busy = true;
        lock.unlock();
        if (flush) m_decoder.Flush();
        if (decoding) DecodeAndPresent(frame.data.data(), frame.data.size(), frame.key);
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
        ++drained.frames;
    }
    t_draining = nullptr;
    drained.more = !m_quit && m_mode == EMode::kLive && m_playing && !m_queue.empty();
    m_scheduled = drained.more;
    return drained;
}

void CPlayer::TellOwner(std::unique_lock<std::mutex>& lock, int type) {
    const QVP_MessageCallback cb = m_msgCb;
    const intptr_t user = m_msgUser;
    m_busy = true;
    lock.unlock();
    if (cb) cb(m_handle, 0, type, user);
    lock.lock();
    m_busy = false;
    m_idle.notify_all();
}

void CPlayer::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_quit) {
        if (m_busy) {
            // A pool worker is still on a live picture of the stream played before (one decoder).
            m_idle.wait(lock, [this] { return !m_busy || m_quit; });
            continue;
        }
        const bool flush = m_flushDecoder;
        const bool fileActive =
            m_mode == EMode::kFile && m_feed &&
            (m_fileState == QVP_STATE_PLAYING || (m_fileState == QVP_STATE_PAUSED && m_stepRequests > 0));
        if (!fileActive) {
            m_wake.wait(lock);
            continue;
        }
        if (m_held && m_heldMoves != m_readerMoves) m_held.reset();
        if (!m_held) {
            // The frame is read on the file's own thread; the lock is not held while it comes.
            const std::shared_ptr<CFileFeed> feed = m_feed;
            const uint64_t moves = m_readerMoves;
            lock.unlock();
            MediaFrame next;
            const CFileFeed::EFetch got = feed->Fetch(&next, ReadBound());
            lock.lock();
            if (m_quit || m_feed != feed || m_readerMoves != moves || got == CFileFeed::EFetch::kCancelled)
                continue;
            if (got != CFileFeed::EFetch::kFrame) {
                // The end of the file, or its disk does not answer: stopped, and the owner is told (of the
                // disk once per file).
                m_fileState = QVP_STATE_STOPPED;
                m_stepRequests = 0;
                if (got == CFileFeed::EFetch::kEnd) {
                    m_fileEnded = true;
                    TellOwner(lock, QVP_MSG_END_OF_FILE);
                } else if (!m_silenceTold) {
                    m_silenceTold = true;
                    TellOwner(lock, QVP_MSG_DISK_NOT_ANSWERING);
                }
                continue;
            }
            m_held = std::move(next);
            m_heldMoves = moves;
            if (!m_damageTold && feed->Reader().Damaged()) {
                m_damageTold = true;
                TellOwner(lock, QVP_MSG_FILE_DAMAGED);
                continue;  // decide again: the owner may have stopped it
            }
        }
        const MediaFrame& frame = *m_held;
        const uint64_t generation = m_generation;
        const uint64_t readerMoves = m_readerMoves;
        const bool stepping = m_fileState == QVP_STATE_PAUSED;
        if (!stepping && frame.time > m_clockBaseMs) {
            const auto due = m_clockBase + std::chrono::microseconds(
                                               int64_t((frame.time - m_clockBaseMs) * 1000.0 / Speed()));
            if (m_wake.wait_until(lock, due, [&] { return m_quit || m_generation != generation; })) {
                // Paused or rate changed: the frame stays in hand and the worker decides again. A seek,
                // stop, close or new file has moved (or replaced) the file, and the frame is dropped.
                if (m_readerMoves != readerMoves) m_held.reset();
                continue;
            }
        }
        m_flushDecoder = false;
        // A step is used up by the picture it shows (audio on the way is passed over).
        if (stepping && frame.video) --m_stepRequests;
        const bool playSound = !stepping && m_rate == 0 && !frame.video;
        const EAudioFormat format = FormatOfCodec(m_feed->Reader().AudioCodec());
        const MediaFrame shown = std::move(*m_held);
        m_held.reset();
        m_busy = true;
        lock.unlock();
        if (flush) m_decoder.Flush();
        if (shown.video) {
            DecodeAndPresent(shown.payload.data(), shown.payload.size(), shown.key);
        } else if (playSound) {
            PlayAudio(shown.payload.data(), shown.payload.size(), format, false);
        }
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
        if (shown.video && m_generation == generation) m_position = shown.time;
    }
}
