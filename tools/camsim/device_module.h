#pragma once
// The device-protocol side of camsim: one listening port per simulated camera, logins, live streams,
// configuration, PTZ, serial data, talk, and alarms. Control commands: alarm, drop, set, config, show.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/camsim/device_config.h"
#include "tools/camsim/ptz_state.h"
#include "tools/camsim/sim_module.h"

class CSimDevice;

// What a camera captured from its clients (serial data, talk audio), for a user or a test to inspect.
struct CaptureSnapshot {
    std::vector<uint8_t> serial;   // the last bytes received on the serial port (bounded)
    std::vector<int16_t> talkPcm;  // decoded talk audio, 8 kHz mono (bounded)
    int talkFrames = 0;
    int talkMode = 0;  // mode of the last talk opened, 0 when none was
    bool talkOpen = false;
};

class CDeviceModule : public ISimModule {
  public:
    CDeviceModule();
    ~CDeviceModule() override;
    const char* Name() const override { return "device"; }
    // Listens on every camera's port (port 0: a free one, written back to the camera).
    bool Start(SimWorld* world) override;
    void Stop() override;
    bool Command(const std::vector<std::string>& args, std::string* reply) override;

    // Every `seconds` (0: never) a motion alarm, then an input alarm, on the cameras in turn; each
    // ends a few seconds later. Call before Start.
    void SetAlarmSchedule(int seconds) { m_alarmEvery = seconds; }

    // For tests and the schedule: raise (state 1) or end (state 0) an alarm on every client of a camera.
    bool RaiseAlarm(int camera, int kind, int channel, int state);
    // Closes every connection of a camera at once (clients see a lost link and reconnect).
    bool DropConnections(int camera);
    int Connections(int camera) const;
    CDeviceConfig* Config(int camera);
    PtzSnapshot Ptz(int camera) const;
    CaptureSnapshot Captured(int camera) const;

  private:
    CSimDevice* Device(int camera) const;
    // "set <camera> <block>.<field> [selector] <value>" and "config <camera> [<block> [selector]]".
    std::string SetConfigValue(int camera, const std::vector<std::string>& args);
    std::string ShowConfig(int camera, const std::vector<std::string>& args);

    void ScheduleLoop();

    SimWorld* m_world = nullptr;
    std::vector<std::unique_ptr<CSimDevice>> m_devices;
    int m_alarmEvery = 0;
    std::mutex m_scheduleLock;
    std::condition_variable m_scheduleCv;
    bool m_stopping = false;
    std::thread m_schedule;
};
