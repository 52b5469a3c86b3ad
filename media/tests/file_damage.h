#pragma once
// Damage as a failing disk leaves it inside a recording: a run of zeros (a bad sector read back as
// zeros, a torn write whose blocks never reached the disk) or of random bytes (blocks of another file),
// written over the file's bytes in place. Shared by the tests of every reader of the two recording
// layouts.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

struct DamageCase {
    const char* name;
    size_t bytes;
    bool random;  // random bytes (a fixed seed), else zeros
};

inline constexpr DamageCase kDamageCases[] = {
    {"256 KB of zeros", 256u << 10, false},
    {"1 MB of zeros", 1u << 20, false},
    {"256 KB of random bytes", 256u << 10, true},
    {"1 MB of random bytes", 1u << 20, true},
};

inline std::vector<uint8_t> DamageRun(const DamageCase& c) {
    std::vector<uint8_t> run(c.bytes, 0);
    if (c.random) {
        std::mt19937 random(20261218);
        for (uint8_t& b : run) b = static_cast<uint8_t>(random());
    }
    return run;
}

// Where a run of `c` lies in the middle of a file of `size` bytes: at an odd place, so that it starts
// and ends inside frames rather than on their borders.
inline size_t MiddleOf(size_t size, const DamageCase& c) {
    return (size - c.bytes) / 2 | 1;
}

// Writes the run of `c` over the bytes of `b` (or of the file at `path`) from `at` on.
inline void Damage(std::vector<uint8_t>* b, size_t at, const DamageCase& c) {
    const std::vector<uint8_t> run = DamageRun(c);
    for (size_t i = 0; i < run.size() && at + i < b->size(); ++i) (*b)[at + i] = run[i];
}
inline void DamageFile(const std::string& path, size_t at, const DamageCase& c) {
    const std::vector<uint8_t> run = DamageRun(c);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(reinterpret_cast<const char*>(run.data()), static_cast<std::streamsize>(run.size()));
}
