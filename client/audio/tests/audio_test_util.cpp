/*
 * Builds small PCM WAVE files byte by byte for the tests to play, and holds the QCoreApplication
 * that the audio thread depends on. The flag below is shared by the test fixtures of one process,
 * so that a test needing a fresh sound server lookup can tell when it comes too late.
 */
#include "client/audio/tests/audio_test_util.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

bool g_soundServerLookedUp = false;

namespace {

// Appends the low `bytes` bytes of v, lowest first as WAVE wants: 8000 (0x1F40) in two bytes
// becomes 40 1F.
void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::string WriteTestWave(const std::string& name, int rate, int channels, int bits, int frames) {
    // The process id keeps test programs running side by side from overwriting each other's files.
    const std::string path =
        (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".wav"))
            .string();
    const uint32_t align = static_cast<uint32_t>(channels * bits / 8);
    const uint32_t dataBytes = align * static_cast<uint32_t>(frames);
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    Put(b, 36 + dataBytes, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(b, 16, 4);
    Put(b, 1, 2);
    Put(b, static_cast<uint32_t>(channels), 2);
    Put(b, static_cast<uint32_t>(rate), 4);
    Put(b, static_cast<uint32_t>(rate) * align, 4);
    Put(b, align, 2);
    Put(b, static_cast<uint32_t>(bits), 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put(b, dataBytes, 4);
    for (uint32_t i = 0; i < dataBytes; ++i) b.push_back(static_cast<uint8_t>(i % 50 + 100));
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    return path;
}

CTestApp::CTestApp() {
    // QCoreApplication keeps references to argc and argv, so both must outlive it.
    static int argc = 1;
    static char name[] = "audio_tests";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QCoreApplication>(argc, argv);
}

CTestApp::~CTestApp() = default;
