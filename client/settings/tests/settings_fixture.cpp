#include "client/settings/tests/settings_fixture.h"

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "client/shell/controls/skin_resources.h"
#include "db/tests/db_fixture.h"
#include "platform/app_folder.h"

void SettingsTest::SetUp() {
    static bool skinned = false;
    if (!skinned) {
        // A program folder of the test's own: the trees' images, and no language file, so texts stay English.
        static const struct Folder {
            std::string path = MakeTempDir();
            ~Folder() { RemoveTree(path); }
        } appFolder;
        const std::string& folder = appFolder.path;
        std::filesystem::copy_file(SUITE_APP_DIR "/tree_icons.bmp", folder + "/tree_icons.bmp",
                                   std::filesystem::copy_options::overwrite_existing);
        g_AppFolder = folder;
        LoadSharedSkin();
        ApplySkinStyle(*qApp);
        skinned = true;
    }
    m_dir = MakeTempDir();
    ASSERT_FALSE(m_dir.empty());
    m_dbPath = m_dir + "/data.mdb";
    m_configPath = m_dir + "/Config.ini";
    std::filesystem::copy_file(SUITE_APP_DIR "/data.mdb", m_dbPath);
    std::ofstream(m_configPath) << "[CAMERA]\nDefaultUser=admin\nDefaultPassword=qorbe\n";
    m_store = std::make_unique<CWidgetStore>();
    ASSERT_EQ(m_store->OpenAndLoad(m_dbPath), 0);
}

void SettingsTest::TearDown() {
    m_store.reset();
    RemoveTree(m_dir);
}

void SettingsTest::Restart() {
    m_store.reset();
    m_store = std::make_unique<CWidgetStore>();
    ASSERT_EQ(m_store->OpenAndLoad(m_dbPath), 0);
}

SettingsContext SettingsTest::Ctx() {
    SettingsContext ctx;
    ctx.store = m_store.get();
    ctx.messages = &m_messages;
    ctx.dialogs = &m_dialogs;
    ctx.liveView = &m_liveView;
    ctx.configPath = m_configPath;
    return ctx;
}

bool SettingsTest::WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
