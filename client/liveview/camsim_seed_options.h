#pragma once
// The command line of camsim-seed: which cameras to put into an empty device table.
#include <optional>

struct SeedOptions {
    int cameras = 4;
    int basePort = 37777;
    bool help = false;  // --help: show the usage and change nothing
};

inline constexpr const char* kSeedUsage = "usage: camsim-seed [--cameras 1..128] [--base-port P]\n";

// The options, or nothing when an argument is not understood: an unknown option, a missing or
// malformed number, a camera count or port range out of bounds. Nothing is seeded then.
std::optional<SeedOptions> ParseSeedOptions(int argc, const char* const* argv);
