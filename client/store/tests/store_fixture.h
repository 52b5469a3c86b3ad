#pragma once
// A store on a private copy of the built "data.mdb" in a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "client/store/data_store.h"
#include "db/tests/db_fixture.h"
#include "platform/clock.h"

// Exposes the write guard to tests.
class CTestStore : public CDataStore {
  public:
    // The time that passes for the purge's clock is the fake clock's, less the steps a test makes: a test
    // that sets the clock, rather than letting time pass, moves `clockStep` with it. `boot` names the
    // boot the store runs in ("": the system's), so that a restart can follow a reboot.
    explicit CTestStore(const std::string& boot = {}, time_t step = 0) : clockStep(step) {
        PurgeClock().SetElapsedSource([this] { return static_cast<int64_t>(Now() - clockStep.load()); },
                                      boot);
    }
    using CDataStore::ClearWriteGuard;
    using CDataStore::TrySetWriteGuard;
    std::atomic<time_t> clockStep{0};
    int diskFullCalls = 0;
    int failReopens = 0;  // how many reopens after an import's file swap fail from now on

  protected:
    void OnDiskFullOptionChanged(int, int) override { ++diskFullCalls; }
    bool ReopenDatabase() override {
        if (failReopens > 0) {
            --failReopens;
            return false;
        }
        return CDataStore::ReopenDatabase();
    }
};

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A new store on the same file, as after a restart (in another boot when `boot` is given); the clock's
    // steps the test made stay made.
    void Restart(const std::string& boot = {});
    // The store ends (the client stops) while the test's clock goes on; Restart brings it back.
    void Stop();
    // The rows of a query on the store's connection (one integer result).
    int Scalar(const std::string& sql, const DbParams& params = {});
    std::string Text(const std::string& sql, const DbParams& params = {});
    // A device record as the device page builds it.
    static DEVICE_INFO MakeDevice(const wchar_t* host, int port, int channels, int area = 0,
                                  const wchar_t* name = L"cam");
    int AddDevice(const wchar_t* host, int port, int channels, int area = 0);

    std::string m_dir, m_dbPath, m_templatePath;
    std::unique_ptr<CFakeClock> m_clock;
    std::unique_ptr<CTestStore> m_store;
    time_t m_stoppedStep = 0;  // the clock's steps made before a Stop
};

