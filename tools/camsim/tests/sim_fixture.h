#pragma once
// Runs camsim's device side in the test process on loopback ports chosen by the system.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "tools/camsim/camsim_options.h"
#include "tools/camsim/device_module.h"
#include "tools/camsim/sim_log.h"

// camsim's device side for `cameras` cameras, every one on 127.0.0.1 and told apart by its port (chosen
// by the system); restartAfter and restartTime are camsim's --restart-after and --restart-time. Null when
// it does not start.
inline std::unique_ptr<CDeviceModule> StartLoopbackCameras(SimWorld* world, int cameras, int channels,
                                                           const std::string& password, int restartAfter = 0,
                                                           int restartTime = 0, int alarmEvery = 0) {
    SimOptions o;
    o.cameras = cameras;
    o.basePort = 0;
    o.passwords = {password};
    o.channels = {channels};
    o.quiet = true;
    o.restartAfter = restartAfter;
    o.restartTime = restartTime;
    o.sharedAddress = true;
    o.address = "127.0.0.1";
    BuildSimWorld(o, world);
    g_SimVerbose = false;
    auto device = std::make_unique<CDeviceModule>();
    device->SetAlarmSchedule(alarmEvery);
    if (!device->Start(world)) return nullptr;
    return device;
}

class SimFixture : public ::testing::Test {
  protected:
    void StartSim(int cameras = 1, int channels = 2, const std::string& password = "secret",
                  int alarmEvery = 0) {
        device =
            StartLoopbackCameras(&world, cameras, channels, password, restartAfter, restartTime, alarmEvery);
        ASSERT_TRUE(device);
    }
    void TearDown() override {
        if (device) device->Stop();
    }
    uint16_t Port(int camera = 0) {
        std::lock_guard lock(world.lock);
        return static_cast<uint16_t>(world.cameras[camera].port);
    }

    SimWorld world;
    std::unique_ptr<CDeviceModule> device;
    // camsim's --restart-after and --restart-time: by default a camera moves at once for new network
    // settings; a test of the restart sets them before StartSim.
    int restartAfter = 0;
    int restartTime = 0;
};

// Waits (with a time-out) until a condition over state guarded by `lock` holds.
class CWaiter {
  public:
    template <typename F>
    bool WaitFor(F condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock l(lock);
        return cv.wait_for(l, timeout, condition);
    }
    template <typename F>
    void Update(F change) {
        {
            std::lock_guard l(lock);
            change();
        }
        cv.notify_all();
    }
    std::mutex lock;
    std::condition_variable cv;
};

// Polls a condition that nobody signals (the simulator's own state), with a time-out.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}
