// main() of the widget test binaries: Qt's offscreen platform with a 1280 x 1024 primary screen (the
// platform's default 800 x 800 screen is refused), and a 1024 x 768 second screen to its right when
// SUITE_TEST_SCREENS is 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/shell/controls/offscreen_config.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* screensEnv = getenv("SUITE_TEST_SCREENS");
    const bool twoScreens = screensEnv && std::string(screensEnv) == "2";
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("suite-qpa-" + std::to_string(getpid()) + ".json");
    std::vector<OffscreenScreen> screens{{"Primary", 0, 0, 1280, 1024}};
    if (twoScreens) screens.push_back({"Second", 1280, 0, 1024, 768});
    const std::string platform = WriteOffscreenConfig(config.string(), screens);
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    int rc = 1;
    {
        QApplication app(argc, argv);
        const QSize size = QGuiApplication::primaryScreen()->geometry().size();
        if (size != QSize(1280, 1024)) {
            fprintf(stderr, "offscreen screen is %dx%d, not 1280x1024\n", size.width(), size.height());
        } else {
            rc = RUN_ALL_TESTS();
        }
    }
    std::filesystem::remove(config);
    return rc;
}
