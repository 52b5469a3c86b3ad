#pragma once
// The configuration store of one simulated camera: every configuration block with sensible defaults,
// selective reads (stream, motion area), validated writes, the capability record, and the camera's
// clock offset set through the system-time block.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/devproto/config_blocks.h"

struct SimCamera;

struct SimResolution {
    int width;
    int height;
};
// Picture size of a resolution index; {0, 0} outside the table.
SimResolution ResolutionSize(int index);

// What a video source needs of one stream's settings.
struct StreamSettings {
    int width = 0;
    int height = 0;
    int frameRate = 25;
    int bitRate = 1024;    // kbit/s
    int keyInterval = 50;  // frames
    bool audio = false;
    int audioCodec = 0;  // 0 G.711, 1 G.726 (AMR is sent as G.711)
};

class CDeviceConfig {
  public:
    CDeviceConfig() { RestoreDefaults(); }

    void RestoreDefaults();
    // Reads a block: `data` holds the request record (the selector) and receives the reply.
    // 0 or a devproto::kErr* code.
    int Get(int command, std::vector<uint8_t>* data, SimCamera* camera);
    // Validates and stores a block; 0 or devproto::kErrRefused / kErrParam.
    int Set(int command, const std::vector<uint8_t>& data, SimCamera* camera, std::string* change);
    QV_SUPPORT_ATTR Support() const;

    StreamSettings Stream(int stream) const;
    // Bumped by every change that alters a stream (resolution, encoding, audio, mains frequency).
    uint32_t StreamVersion() const;
    // The camera's wall clock: host time plus the offset the system-time block set.
    int64_t ClockOffset() const;

  private:
    void ResetLocked();
    int MaxFrameRate() const { return m_frequency.frequency == 60 ? 30 : 25; }

    mutable std::mutex m_lock;
    QV_IMAGE_CFG m_image{};
    QV_FLIP_CFG m_flip{};
    QV_INFRARED_CFG m_infrared{};
    QV_VIDEO_ENCODE_CFG m_encode[2]{};  // [stream]: 0 sub, 1 main
    QV_OSD_CFG m_osd{};
    QV_AUDIO_ENCODE_CFG m_audio[2]{};
    QV_AUDIO_INPUT_CFG m_audioInput{};
    QV_RESOLUTION_CFG m_resolution[2]{};
    QV_POWER_FREQUENCY_CFG m_frequency{};
    QV_PTZ_SERIAL_CFG m_ptzSerial{};
    QV_MOTION_AREA_CFG m_motion[4]{};
    QV_ALARM_INPUT_CFG m_alarmInput{};
    int64_t m_clockOffset = 0;
    uint32_t m_streamVersion = 1;
};
