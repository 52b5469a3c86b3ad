#include "client/liveview/camsim_seed_options.h"

#include <charconv>
#include <string_view>

#include "client/store/device_table.h"

namespace {

// A whole decimal number, nothing before or after it.
bool ParseNumber(const char* text, int* out) {
    const std::string_view s(text);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

}  // namespace

std::optional<SeedOptions> ParseSeedOptions(int argc, const char* const* argv) {
    SeedOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        int* value = arg == "--cameras"     ? &options.cameras
                     : arg == "--base-port" ? &options.basePort
                                            : nullptr;
        if (!value || i + 1 >= argc || !ParseNumber(argv[++i], value)) return std::nullopt;
    }
    // The last port is compared without adding to the base port, which may be as large as an int goes.
    if (options.cameras < 1 || options.cameras > kMaxDevices || options.basePort < 1 ||
        options.basePort > 65536 - options.cameras)
        return std::nullopt;
    return options;
}
