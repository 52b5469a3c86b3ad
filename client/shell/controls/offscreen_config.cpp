/*
 * Writes the configuration as JSON text, one object per screen in the given order, and returns the
 * platform value only when the stream reports no error.
 */
#include "client/shell/controls/offscreen_config.h"

#include <fstream>

std::string WriteOffscreenConfig(const std::string& path, const std::vector<OffscreenScreen>& screens) {
    std::ofstream out(path, std::ios::trunc);
    out << R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": false, "screens": [)";
    for (size_t i = 0; i < screens.size(); ++i) {
        const OffscreenScreen& s = screens[i];
        out << (i ? ", " : "") << R"({"name": ")" << s.name << R"(", "x": )" << s.x << R"(, "y": )" << s.y
            << R"(, "width": )" << s.width << R"(, "height": )" << s.height
            << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})";
    }
    out << "]}\n";
    // Closing flushes the buffer, so a late write error still shows in the test below.
    out.close();
    if (!out) return {};
    return "offscreen:configfile=" + path;
}
