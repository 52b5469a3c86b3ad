#pragma once
// The camera's configuration blocks: command numbers and fixed-size records exchanged by
// QV_SDK_GetConfig/QV_SDK_SetConfig and TM_GetConfig/TM_SetConfig. All integers are 32-bit signed
// little-endian; texts are NUL-terminated inside their fixed fields.
#include <cstdint>

enum QV_CONFIG_COMMAND : int {
    QV_CFG_DEVICE_INFO = 0x1000,
    QV_CFG_IMAGE = 0x1001,
    QV_CFG_FLIP = 0x1002,
    QV_CFG_INFRARED = 0x1003,
    QV_CFG_VIDEO_ENCODE = 0x1004,
    QV_CFG_OSD = 0x1005,
    QV_CFG_AUDIO_ENCODE = 0x1006,
    QV_CFG_AUDIO_INPUT = 0x1007,
    QV_CFG_RESOLUTION = 0x1008,
    QV_CFG_POWER_FREQUENCY = 0x1009,
    QV_CFG_PTZ_SERIAL = 0x1010,
    QV_CFG_MOTION_AREA = 0x1011,
    QV_CFG_SYSTEM_TIME = 0x1017,
    QV_CMD_REBOOT = 0x1018,
    QV_CMD_RESTORE_DEFAULTS = 0x1019,
    QV_CFG_NETWORK = 0x1022,
    QV_CFG_ALARM_INPUT = 0x1026,
};

#pragma pack(push, 1)

struct QV_DEVICE_INFO {
    char model[64];  // model text, up to its first zero byte
};

struct QV_IMAGE_CFG {
    int32_t brightness;  // -1 in a write: restore the default image settings
    int32_t saturation;
    int32_t contrast;
    int32_t hue;
};

struct QV_FLIP_CFG {
    int32_t flip;    // 0 off, 1 on
    int32_t mirror;  // 0 off, 1 on
    int32_t scene;   // 0 Auto, 1 Indoor, 2 Outdoor
};

struct QV_INFRARED_CFG {
    int32_t mode;  // 0 Auto, 1 ON, 2 OFF
};

struct QV_VIDEO_ENCODE_CFG {
    int32_t channel;         // 1 in writes, 0 in reads
    int32_t stream;          // 1 main, 0 sub (selector of a read)
    int32_t bitRate;         // kbit/s
    int32_t frameRate;       // 1..maximum of QV_SUPPORT_ATTR
    int32_t iFrameInterval;  // 1..150
    int32_t rateControl;     // 0 VBR, 1 CBR
    int32_t quality;         // 1..6
};

struct QV_OSD_CFG {
    int32_t timeShown;  // 0/1
    int32_t nameShown;  // 0/1
    char name[32];
    uint8_t reserved[32];  // kept as read, sent back unchanged
};

struct QV_AUDIO_ENCODE_CFG {
    int32_t channel;  // 1
    int32_t stream;   // 1 main, 0 sub (selector of a read)
    int32_t capture;  // 1 on, 0 off
    int32_t codec;    // 0 G711, 1 G726, 2 AMR (sub stream only)
};

enum { QV_AUDIO_INPUT_MIC = 100, QV_AUDIO_INPUT_LINE = 10 };
struct QV_AUDIO_INPUT_CFG {
    int32_t input;  // QV_AUDIO_INPUT_MIC or QV_AUDIO_INPUT_LINE
};

struct QV_RESOLUTION_CFG {
    int32_t channel;     // 1 in writes, 0 in reads
    int32_t stream;      // 1 main, 0 sub (selector of a read)
    int32_t resolution;  // index into the resolution table (QV_RESOLUTION_*)
};

struct QV_POWER_FREQUENCY_CFG {
    int32_t frequency;  // 50 or 60
};

struct QV_PTZ_SERIAL_CFG {
    int32_t protocol;  // 0 PELCO-D, 1 PELCO-P
    int32_t address;   // 0..255
    int32_t baudRate;  // the rate itself: 110 .. 57600
    int32_t dataBits;  // 5..8
    int32_t stopBits;  // 1 or 2
    int32_t parity;    // 0 none, 1 odd, 2 even
};

struct QV_MOTION_AREA_CFG {
    int32_t channel;      // 1
    int32_t area;         // 1..4 (selector of a read)
    int32_t enabled;      // 0/1
    int32_t sensitivity;  // as the camera counts it
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// "%04d.%02d.%02d.%02d.%02d.%02d" followed by zero bytes.
struct QV_SYSTEM_TIME_CFG {
    char text[32];
};

struct QV_NETWORK_CFG {
    char ip[40];
    char mask[40];
    char gateway[40];
    char mac[40];
    char dns1[40];
    char dns2[40];
    int32_t ipMode;   // 0 manual, 1 DHCP
    int32_t dnsMode;  // 0 manual, 1 automatic
    int32_t httpPort;
};

struct QV_ALARM_INPUT_CFG {
    int32_t enabled;      // 0 Disable, 1 Enable
    int32_t contactMode;  // 0 normally closed, 1 normally open
};

// Capability record of QV_SDK_GetSupportAttr.
enum {
    QV_FEATURE_INFRARED = 0x02,
    QV_FEATURE_SCENE = 0x08,
    QV_FEATURE_FLIP = 0x10,
    QV_FEATURE_MIRROR = 0x20,
    QV_FEATURE_HUE = 0x200,
    QV_FEATURE_POWER_FREQUENCY = 0x800,
};
struct QV_SUPPORT_ATTR {
    int32_t features;         // QV_FEATURE_* flags
    int32_t mainResolutions;  // bit n set = resolution index n offered
    int32_t subResolutions;
    int32_t maxFrameRate;
    uint8_t reserved[20];
};

#pragma pack(pop)

// Resolution index table.
enum {
    QV_RESOLUTION_VGA = 0,
    QV_RESOLUTION_QVGA = 1,
    QV_RESOLUTION_QQVGA = 2,
    QV_RESOLUTION_D1 = 3,
    QV_RESOLUTION_CIF = 4,
    QV_RESOLUTION_QCIF = 5,
    QV_RESOLUTION_720P = 6,
    QV_RESOLUTION_Q720 = 7,
    QV_RESOLUTION_QQ720 = 8,
    QV_RESOLUTION_UXQA = 9,
    QV_RESOLUTION_COUNT = 10,
};

static_assert(sizeof(QV_DEVICE_INFO) == 64);
static_assert(sizeof(QV_IMAGE_CFG) == 16);
static_assert(sizeof(QV_FLIP_CFG) == 12);
static_assert(sizeof(QV_INFRARED_CFG) == 4);
static_assert(sizeof(QV_VIDEO_ENCODE_CFG) == 28);
static_assert(sizeof(QV_OSD_CFG) == 72);
static_assert(sizeof(QV_AUDIO_ENCODE_CFG) == 16);
static_assert(sizeof(QV_AUDIO_INPUT_CFG) == 4);
static_assert(sizeof(QV_RESOLUTION_CFG) == 12);
static_assert(sizeof(QV_POWER_FREQUENCY_CFG) == 4);
static_assert(sizeof(QV_PTZ_SERIAL_CFG) == 24);
static_assert(sizeof(QV_MOTION_AREA_CFG) == 32);
static_assert(sizeof(QV_SYSTEM_TIME_CFG) == 32);
static_assert(sizeof(QV_NETWORK_CFG) == 252);
static_assert(sizeof(QV_ALARM_INPUT_CFG) == 8);
static_assert(sizeof(QV_SUPPORT_ATTR) == 36);

// Record size of a command; -1 for an unknown command, 0 for the commands sent without a buffer.
inline int ConfigBlockSize(int command) {
    switch (command) {
        case QV_CFG_DEVICE_INFO:
            return 64;
        case QV_CFG_IMAGE:
            return 16;
        case QV_CFG_FLIP:
            return 12;
        case QV_CFG_INFRARED:
            return 4;
        case QV_CFG_VIDEO_ENCODE:
            return 28;
        case QV_CFG_OSD:
            return 72;
        case QV_CFG_AUDIO_ENCODE:
            return 16;
        case QV_CFG_AUDIO_INPUT:
            return 4;
        case QV_CFG_RESOLUTION:
            return 12;
        case QV_CFG_POWER_FREQUENCY:
            return 4;
        case QV_CFG_PTZ_SERIAL:
            return 24;
        case QV_CFG_MOTION_AREA:
            return 32;
        case QV_CFG_SYSTEM_TIME:
            return 32;
        case QV_CMD_REBOOT:
            return 0;
        case QV_CMD_RESTORE_DEFAULTS:
            return 0;
        case QV_CFG_NETWORK:
            return 252;
        case QV_CFG_ALARM_INPUT:
            return 8;
        default:
            return -1;
    }
}
