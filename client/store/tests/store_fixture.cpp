/*
 * Sets up each store test with database files in its own temporary folder, a fake clock and an
 * open store, and takes them apart again. Stop and Restart hand clockStep on from one store to the
 * next through m_stoppedStep, so the steps a test made outlive the store. Scalar and Text read a
 * single value over the store's connection.
 */
#include "client/store/tests/store_fixture.h"

#include <chrono>

#include "platform/background_work.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

void StoreTest::SetUp() {
    m_dir = MakeTempDir();
    ASSERT_FALSE(m_dir.empty());
    m_dbPath = m_dir + "/data.mdb";
    m_templatePath = m_dir + "/Data_Copy.dat";
    fs::copy_file(SUITE_DB_DIR "/data.mdb", m_dbPath);
    fs::copy_file(SUITE_DB_DIR "/Data_Copy.dat", m_templatePath);
    m_clock = std::make_unique<CFakeClock>(1710495000);  // 2024-03-15 (UTC), mid-day
    g_CurrentTime.Set(0);
    m_store = std::make_unique<CTestStore>();
    ASSERT_EQ(m_store->OpenAndLoad(m_dbPath), 0);
}

void StoreTest::TearDown() {
    // The store goes before the clock because its elapsed source calls Now(). The folder goes
    // last, after the wait for background work that may still write there.
    m_store.reset();
    m_clock.reset();
    WaitForBackgroundWork(std::chrono::seconds(10));  // the purge clock's file is written
    RemoveTree(m_dir);
}

void StoreTest::Stop() {
    // clockStep dies with the store, so it is read first. A second call, as when Restart follows
    // Stop, finds no store and keeps the saved step.
    if (m_store) m_stoppedStep = m_store->clockStep.load();
    m_store.reset();
}

void StoreTest::Restart(const std::string& boot) {
    Stop();
    const time_t step = m_stoppedStep;
    WaitForBackgroundWork(std::chrono::seconds(10));
    m_store = std::make_unique<CTestStore>(boot, step);
    ASSERT_EQ(m_store->OpenAndLoad(m_dbPath), 0);
}

int StoreTest::Scalar(const std::string& sql, const DbParams& params) {
    CDbRecordset rs(m_store->GetDbConnection());
    EXPECT_EQ(rs.Open(sql, 1, params), 1) << sql;
    // No count can equal this start value, so a read that leaves it untouched cannot pass for 0.
    int32_t value = -12345;
    rs.GetFieldValue(int16_t{0}, value);
    return value;
}

std::string StoreTest::Text(const std::string& sql, const DbParams& params) {
    CDbRecordset rs(m_store->GetDbConnection());
    EXPECT_EQ(rs.Open(sql, 1, params), 1) << sql;
    std::string value;
    rs.GetFieldValue(int16_t{0}, value);
    return value;
}

DEVICE_INFO StoreTest::MakeDevice(const wchar_t* host, int port, int channels, int area,
                                  const wchar_t* name) {
    DEVICE_INFO d;
    CopyWide(d.HOST, host);
    CopyWide(d.USER, L"admin");
    CopyWide(d.PASS, L"secret");
    CopyWide(d.NAME, name);
    d.PORT = port;
    d.CHNM = channels;
    d.AREA = area;
    d.TYPE = 1;
    return d;
}

int StoreTest::AddDevice(const wchar_t* host, int port, int channels, int area) {
    auto d = std::make_unique<DEVICE_INFO>(MakeDevice(host, port, channels, area));
    int slot = -1;
    EXPECT_EQ(m_store->AddDevice(d.get(), &slot), 0);
    return slot;
}
