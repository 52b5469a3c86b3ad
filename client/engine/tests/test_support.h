#pragma once
// Helpers shared by the engine's tests: a scratch folder, frames as the network library delivers them,
// a bounded wait on a condition, and the independent Python reader of the stream container.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "media/media_format.h"

class CTempDir {
  public:
    CTempDir() {
        char tmpl[] = "/tmp/engine_test_XXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~CTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

// While it lives, files this process writes stop at `bytes` and a write past that fails short instead of
// ending the process with SIGXFSZ; Lift() (or its end) puts both back, also when an assertion returns early.
class CFileSizeLimit {
  public:
    explicit CFileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &m_oldAction);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        struct rlimit small = m_saved;
        small.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~CFileSizeLimit() { Lift(); }
    bool Set() const { return m_set; }
    void Lift() {
        if (m_lifted) return;
        m_lifted = true;
        setrlimit(RLIMIT_FSIZE, &m_saved);
        sigaction(SIGXFSZ, &m_oldAction, nullptr);
    }

  private:
    struct sigaction m_oldAction {};
    struct rlimit m_saved {};
    bool m_set = false;
    bool m_lifted = false;
};

// While it lives, what this process writes to standard error is kept (and not shown). Through a pipe, so
// a file size limit set meanwhile does not cut it.
class CStderrCapture {
  public:
    CStderrCapture() {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(fds[1], 2);
        close(fds[1]);
        m_reader = std::thread([this, in = fds[0]] {
            char buf[4096];
            for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;) m_text.append(buf, static_cast<size_t>(n));
            close(in);
        });
    }
    ~CStderrCapture() { Stop(); }
    // Ends the capture and gives what was written.
    const std::string& Stop() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
            m_reader.join();
        }
        return m_text;
    }

  private:
    int m_saved = -1;
    std::thread m_reader;
    std::string m_text;
};

// A frame whose payload starts with its sequence number, so a reader can tell frames apart.
inline std::vector<uint8_t> MakeFrame(bool video, uint32_t ts, bool key, uint64_t seq,
                                      uint32_t payload = 200) {
    if (payload < 8) payload = 8;
    std::vector<uint8_t> f(sizeof(FRAME_HEADER) + payload, 0x5A);
    FRAME_HEADER h{};
    SetMagic(h.magic, video ? kVideoFrameMagic : kAudioFrameMagic);
    h.length = payload;
    h.timestamp = ts;
    h.keyFlag = key ? 1 : 0;
    std::memcpy(f.data(), &h, sizeof h);
    for (int i = 0; i < 8; ++i) f[sizeof h + i] = static_cast<uint8_t>(seq >> (8 * (7 - i)));
    return f;
}

inline std::vector<uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// A little-endian 32-bit field.
inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A local time, as the engine's clock gives it.
inline time_t LocalAt(int y, int mo, int d, int h, int mi, int s) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
}

inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

struct ReadFrame {
    bool video = false;
    uint32_t ts = 0;
    int key = 0;
    uint32_t length = 0;
    uint64_t seq = 0;
};

struct ReadFile {
    bool ok = false;
    std::string error;
    int width = 0, height = 0, codec = 0;
    uint32_t duration = 0;
    int keyFrames = 0;
    std::vector<ReadFrame> frames;
};

// Runs tests/stream_reader.py on a container file.
inline ReadFile ReadContainer(const std::string& path) {
    ReadFile r;
    const std::string cmd =
        "python3 " SUITE_SOURCE_DIR "/client/engine/tests/stream_reader.py '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char line[512];
    bool header = false;
    while (fgets(line, sizeof line, p)) {
        if (std::strncmp(line, "file ", 5) == 0) {
            header = std::sscanf(line + 5, "%d %d %d %u %d", &r.width, &r.height, &r.codec, &r.duration,
                                 &r.keyFrames) == 5;
            continue;
        }
        char kind = 0;
        ReadFrame f;
        char id[32] = {};
        if (header && std::sscanf(line, "%c %u %d %u %31s", &kind, &f.ts, &f.key, &f.length, id) == 5) {
            f.video = kind == 'V';
            f.seq = std::strtoull(id, nullptr, 16);
            r.frames.push_back(f);
        } else {
            r.error += line;
        }
    }
    r.ok = pclose(p) == 0 && header;
    return r;
}
