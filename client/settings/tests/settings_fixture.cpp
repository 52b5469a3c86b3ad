/*
 * Gives each settings test a private temporary directory holding a copy of the shipped database
 * and a small Config.ini, with a store opened on that copy. Tests reach the pages through Ctx,
 * which joins the store to the scripted messages, dialogs and live view.
 */
#include "client/settings/tests/settings_fixture.h"

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "client/shell/controls/tests/page_test_support.h"
#include "db/tests/db_fixture.h"

void SettingsTest::SetUp() {
    LoadTestSkin();
    m_dir = MakeTempDir();
    // An empty name must stop here, or the paths below would become /data.mdb and /Config.ini at
    // the root.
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
    // Assignment alone would build the new store while the old one still existed.
    m_store.reset();
    m_store = std::make_unique<CWidgetStore>();
    ASSERT_EQ(m_store->OpenAndLoad(m_dbPath), 0);
}

// The context borrows raw pointers, so one taken before Restart points at a destroyed store; take
// a new one afterwards.
SettingsContext SettingsTest::Ctx() {
    SettingsContext ctx;
    ctx.store = m_store.get();
    ctx.messages = &m_messages;
    ctx.notices = &m_messages;
    ctx.dialogs = &m_dialogs;
    ctx.liveView = &m_liveView;
    ctx.configPath = m_configPath;
    return ctx;
}

int SettingsTest::AddDevice(const wchar_t* host, const wchar_t* name, int channels, int area) {
    return AddDeviceRow(*m_store, host, 80, L"x", channels, area, name);
}

int SettingsTest::AddDeviceRow(CDataStore& store, const wchar_t* host, int port, const wchar_t* password,
                               int channels, int area, const wchar_t* name) {
    auto d = std::make_unique<DEVICE_INFO>();
    CopyWide(d->HOST, host);
    CopyWide(d->NAME, name);
    CopyWide(d->USER, L"admin");
    CopyWide(d->PASS, password);
    d->PORT = port;
    d->CHNM = channels;
    d->AREA = area;
    // A failed add is recorded without ending the test, and the caller gets -1 unless AddDevice
    // wrote a slot.
    int slot = -1;
    EXPECT_EQ(store.AddDevice(d.get(), &slot), 0);
    return slot;
}

bool SettingsTest::WaitUntil(const std::function<bool()>& done, int ms) {
    return WaitEvents(done, ms);
}
