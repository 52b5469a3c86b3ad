// Writes the five alarm sounds into <program folder>/Sound: short 16-bit mono tones, each kind with its
// own pitch and rhythm so that they can be told apart by ear.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 16000;

// One tone: frequency (Hz, a second frequency for a sweep's end) for `ms`; 0 Hz is silence.
struct Tone {
    double hz, hzEnd;
    int ms;
};

std::vector<int16_t> Render(const std::vector<Tone>& tones) {
    std::vector<int16_t> pcm;
    double phase = 0;
    for (const Tone& t : tones) {
        const int n = kRate * t.ms / 1000;
        for (int i = 0; i < n; ++i) {
            const double hz = t.hz + (t.hzEnd - t.hz) * i / n;
            // 5 ms ramps at both ends keep the tones free of clicks.
            const double ramp = std::min({1.0, i / (0.005 * kRate), (n - i) / (0.005 * kRate)});
            phase += 2 * M_PI * hz / kRate;
            pcm.push_back(t.hz > 0 ? int16_t(std::sin(phase) * 12000 * ramp) : 0);
        }
    }
    return pcm;
}

void Put32(std::ofstream& out, uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(b, 4);
}
void Put16(std::ofstream& out, uint16_t v) {
    const char b[2] = {char(v), char(v >> 8)};
    out.write(b, 2);
}

bool WriteWave(const std::string& path, const std::vector<int16_t>& pcm) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    out.write("RIFF", 4);
    Put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, bytes);
    for (int16_t s : pcm) Put16(out, uint16_t(s));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Sound";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const struct {
        const char* file;
        std::vector<Tone> tones;
    } sounds[] = {
        // motion: three quick high beeps
        {"AlarmMotionDetect.wav",
         {{1200, 1200, 120}, {0, 0, 80}, {1200, 1200, 120}, {0, 0, 80}, {1200, 1200, 120}}},
        // input: a two-tone chime, twice
        {"AlarmInput.wav", {{880, 880, 200}, {660, 660, 200}, {0, 0, 100}, {880, 880, 200}, {660, 660, 200}}},
        // lost connection: a falling sweep
        {"AlarmVideoLoss.wav", {{1000, 300, 700}}},
        // disk full: two long low tones
        {"AlarmHardFull.wav", {{330, 330, 350}, {0, 0, 150}, {330, 330, 350}}},
        // disk error: a fast warble
        {"AlarmHardError.wav",
         {{950, 950, 90}, {600, 600, 90}, {950, 950, 90}, {600, 600, 90}, {950, 950, 90}, {600, 600, 90}}},
    };
    for (const auto& s : sounds) {
        if (!WriteWave((folder / s.file).string(), Render(s.tones))) {
            std::fprintf(stderr, "cannot write %s\n", (folder / s.file).c_str());
            return 1;
        }
    }
    return 0;
}
