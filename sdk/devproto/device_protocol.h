#pragma once
// The device protocol spoken on TCP between libTunmar/libQVSDK and a camera (camsim). Every message
// is a 16-byte header {magic "TMDP", type, reserved, sequence, payload length} followed by the
// payload; integers little-endian. A request carries a sequence number that its kReply repeats;
// pushes (frames, alarms) carry 0.
//
// Login: on accept the device sends kChallenge {version, nonce[32]}; the client answers kLogin
// {user[32], proof[32]} with proof = HMAC-SHA256(password, nonce || user[32]); the device answers
// kLoginReply {result, channels, model[64]}. No password crosses the wire.
#include <cstdint>

namespace devproto {

inline constexpr char kMagic[4] = {'T', 'M', 'D', 'P'};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kMaxPayload = 8u << 20;  // a 1080p key frame fits many times over
inline constexpr int kNonceBytes = 32;
inline constexpr int kProofBytes = 32;
inline constexpr int kNameBytes = 32;
inline constexpr int kModelBytes = 64;

enum MessageType : uint16_t {
    kChallenge = 1,
    kLogin = 2,
    kLoginReply = 3,
    kReply = 10,        // int32 result, then the reply data
    kKeepAlive = 11,    // no reply
    kStartStream = 20,  // StartStreamRequest
    kStopStream = 21,
    kGetConfig = 30,   // int32 command, then the record (selector fields set)
    kSetConfig = 31,   // int32 command, then the record
    kGetSupport = 32,  // reply: QV_SUPPORT_ATTR
    kPtz = 40,         // PtzRequest
    kSerial = 41,      // the bytes
    kTalkOpen = 50,    // int32 mode
    kTalkClose = 51,   // no reply
    kTalkData = 52,    // int64 time, then the encoded frame; no reply
    kStreamInfo = 60,  // push: STREAM_INFO
    kFrameRate = 61,   // push: int32
    kFrame = 62,       // push: FRAME_HEADER + payload
    kAlarm = 63,       // push: AlarmPush
    kBye = 64,         // push: the device closes the connection on purpose (reboot)
};

#pragma pack(push, 1)
struct MessageHeader {
    char magic[4];
    uint16_t type;
    uint16_t reserved;
    uint32_t seq;
    uint32_t length;
};

struct ChallengeMsg {
    uint32_t version;
    uint8_t nonce[kNonceBytes];
};

struct LoginMsg {
    char user[kNameBytes];
    uint8_t proof[kProofBytes];
};

struct LoginReplyMsg {
    int32_t result;
    int32_t channels;
    char model[kModelBytes];
};

struct StartStreamRequest {
    int32_t channel;  // 1-based
    int32_t stream;   // 1 main, 0 sub
    int32_t mode;
};

// op: which call sent it (kPtzOpMove ...); code and argument as the caller gave them.
enum PtzOp : int32_t { kPtzOpMove = 1, kPtzOpPreset = 2, kPtzOpSwitch = 3, kPtzOpSetting = 4 };
struct PtzRequest {
    int32_t op;
    int32_t code;
    int32_t argument;
};

struct AlarmPush {
    int32_t kind;  // 0 motion, 1 input
    int32_t channel;
    int32_t state;  // 1 raised, 0 ended
};
#pragma pack(pop)

static_assert(sizeof(MessageHeader) == 16);
static_assert(sizeof(LoginMsg) == 64);
static_assert(sizeof(LoginReplyMsg) == 72);

// Result codes on the wire (the same values as libTunmar's TM_ERR_*).
enum : int32_t {
    kOk = 0,
    kErrParam = -1,
    kErrConnect = -2,
    kErrAuth = -3,
    kErrTimeout = -4,
    kErrRefused = -5,
    kErrDisconnected = -6,
    // Never on the wire: the client's own result for a request that never left (the link was down, or
    // the send failed before the whole message was handed over), so the device cannot have acted on it.
    kErrNotSent = -7,
};

}  // namespace devproto
