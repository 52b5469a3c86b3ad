#pragma once
// Screens for Qt's offscreen platform (no desktop: trials, tests, a suite started without a display).
// Its own screen is 800 x 800, smaller than the client accepts; a configuration file names others.
#include <string>
#include <vector>

struct OffscreenScreen {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
};

// Writes the configuration file for `screens` (the first is the primary); the QT_QPA_PLATFORM value
// that uses it, or empty when the file could not be written.
std::string WriteOffscreenConfig(const std::string& path, const std::vector<OffscreenScreen>& screens);
