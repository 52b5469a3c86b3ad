#pragma once
// The client's fixed table of devices and their channels. A device is addressed by its slot 0..127, a
// channel by its index 0..127 inside the device; one integer, the channel key, names a channel
// everywhere in the engine. The table lives for the whole run and carries no lock: the channel fields
// that the engine's callback, connect and close, scheduler and UI threads share are atomic (SharedField,
// SharedStreamInfo); texts and plans change only while loading or from the pages. Texts are wide
// (wchar_t) and hold at most 31 characters and their terminator.
#include <atomic>
#include <cstdint>

#include "media/media_format.h"

inline constexpr int kMaxDevices = 128;
inline constexpr int kMaxChannels = 128;
inline constexpr int kTextChars = 32;  // HOST, USER, PASS, NAME and the other short texts
inline constexpr int kPlanChars = 49;  // 48 half-hour flags and the terminator
inline constexpr int kDaysPerWeek = 7;

// Channel key: device slot * 128 + channel index; -1 means no channel.
inline constexpr int MakeChannelKey(int device, int channel) {
    return device * kMaxChannels + channel;
}
inline constexpr int KeyDevice(int key) {
    return key / kMaxChannels;
}
inline constexpr int KeyChannel(int key) {
    return key % kMaxChannels;
}
inline constexpr bool IsValidIndex(int index) {
    return index >= 0 && index < kMaxDevices;
}
// Both parts of a key lie in 0..127 (a key of -1 fails: its channel part is -1).
inline constexpr bool IsValidKey(int key) {
    return IsValidIndex(KeyDevice(key)) && IsValidIndex(KeyChannel(key));
}

// Weekly record plan, days in the order SUN..SAT. Flag i covers the half hour that starts at hour i / 2,
// minute 30 * (i % 2); 'P' records, anything else (by convention 'N') does not.
struct RECORD_PLAN {
    wchar_t day[kDaysPerWeek][kPlanChars];
};
enum { kSunday = 0, kMonday, kTuesday, kWednesday, kThursday, kFriday, kSaturday };

// Sets every half hour of every day to `flag` ('P': record around the clock) and ends each day.
inline void FillPlan(RECORD_PLAN* plan, wchar_t flag) {
    for (auto& day : plan->day) {
        for (int h = 0; h < kPlanChars - 1; ++h) day[h] = flag;
        day[kPlanChars - 1] = L'\0';
    }
}

// True when the plan records at day-of-week `weekday` (0 = Sunday), hour and minute.
bool PlanRecordsAt(const RECORD_PLAN& plan, int weekday, int hour, int minute);

// Bits of the alarm words ALARMMD .. ALARMDISKERR.
enum : int { kAlarmPopup = 1, kAlarmEmap = 2, kAlarmRecord = 4, kAlarmSound = 8 };

// Record kinds and their letters in file names.
enum : int { kRecordNone = 0, kRecordManual = 1, kRecordAlarm = 2, kRecordPlan = 3 };
inline constexpr char RecordKindLetter(int kind) {
    return kind == 1 ? 'N' : kind == 2 ? 'A' : 'P';
}

// Channel states.
enum : int { kChannelIdle = 0, kChannelConnecting = 1, kChannelConnected = 2 };

// The network library's connection handle, kept as an opaque word.
using NetHandle = intptr_t;

// A word that several threads read and write. It reads and assigns like the plain value, and copies as
// a value, so the records holding it stay copyable; an all-zero record (ZeroChannel) holds 0.
template <typename T>
class SharedField {
  public:
    SharedField(T value = T{}) : m_value(value) {}
    SharedField(const SharedField& other) : m_value(other.Load()) {}
    SharedField& operator=(const SharedField& other) {
        m_value.store(other.Load());
        return *this;
    }
    SharedField& operator=(T value) {
        m_value.store(value);
        return *this;
    }
    operator T() const { return Load(); }
    T Load() const { return m_value.load(); }
    T Exchange(T value) { return m_value.exchange(value); }
    bool CompareExchange(T& expected, T desired) { return m_value.compare_exchange_strong(expected, desired); }
    T operator++() { return ++m_value; }

  private:
    std::atomic<T> m_value;
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<intptr_t>::is_always_lock_free);

// A stream description rewritten by the stream callback while other threads read it: the 16 bytes are
// read and written whole, under a small spin lock (the writer is one callback, the section a copy).
class SharedStreamInfo {
  public:
    SharedStreamInfo() = default;
    SharedStreamInfo(const STREAM_INFO& info) { Set(info); }
    SharedStreamInfo(const SharedStreamInfo& other) { Set(other.Get()); }
    SharedStreamInfo& operator=(const SharedStreamInfo& other) {
        Set(other.Get());
        return *this;
    }
    SharedStreamInfo& operator=(const STREAM_INFO& info) {
        Set(info);
        return *this;
    }
    STREAM_INFO Get() const {
        Acquire();
        const STREAM_INFO copy = m_info;
        m_busy.store(false, std::memory_order_release);
        return copy;
    }
    void Set(const STREAM_INFO& info) {
        Acquire();
        m_info = info;
        m_busy.store(false, std::memory_order_release);
    }

  private:
    void Acquire() const {
        while (m_busy.exchange(true, std::memory_order_acquire)) {
        }
    }
    mutable std::atomic<bool> m_busy{false};
    STREAM_INFO m_info{};
};

struct CHANNEL_INFO {
    int ID = -1;                     // CHANNEL.ID
    int exportID = -1;               // row ID in a configuration file being exported
    SharedField<NetHandle> mainConnection = 0;    // non-zero exactly while connected
    SharedField<NetHandle> secondConnection = 0;  // sub stream connection in dual-stream mode
    SharedField<NetHandle> displayedConnection = 0;
    SharedField<int> recordKind = 0;  // kRecord*
    SharedField<int> scheduled = 0;   // 1 while the scheduler owns the running recording
    SharedField<int> state = 0;       // kChannel*
    SharedField<int> talkOn = 0;
    SharedField<int> soundOn = 0;
    int loaded = 0;  // 1 for a channel read from the database
    SharedField<int> frameRate = 25;
    SharedField<int> alarmMark = 0;  // 0 none, 1 motion, 2 input
    SharedField<int> manualRecord = 0;
    int AUTOADJUST = 0;
    int STREAM = 1;   // 1 main stream, 0 sub stream
    int grouped = 0;  // member of at least one group
    RECORD_PLAN plan{};
    SharedField<int> recordStart = -1;  // second of the day the running file started
    int ALARMMD = 0;
    int ALARMINPUT = 0;
    int ALARMDISCONN = 0;
    int ALARMDISKFULL = 0;
    int ALARMDISKERR = 0;
    int image[4] = {0, 0, 0, 0};  // brightness, saturation, contrast, hue
    SharedStreamInfo mainStream;
    SharedStreamInfo secondStream;
    int CRUISE[4] = {0, 0, 0, 0};  // CRUISE01..CRUISE04
    int SCANS = 0;
    int SCANL = 0;
    int SCANR = 0;
    SharedField<int> recordStream = 0;  // 1: the record writer takes the second connection
    char deviceText[kTextChars] = {};
    wchar_t NAME[kTextChars] = {};
    wchar_t osdName[kTextChars] = {};
};

struct DEVICE_INFO {
    int ID = -1;
    int AREA = -1;
    int PORT = 80;
    int CHNM = 0;
    int TYPE = 0;
    int SETALARM = 0;
    wchar_t HOST[kTextChars] = {};  // empty = free slot
    wchar_t USER[kTextChars] = {};
    wchar_t PASS[kTextChars] = {};
    wchar_t NAME[kTextChars] = {};
    CHANNEL_INFO channels[kMaxChannels];
};

// Sets every byte of a record to zero (a free slot / a cleared channel), unlike the constructors'
// defaults.
void ZeroDevice(DEVICE_INFO* device);
void ZeroChannel(CHANNEL_INFO* channel);

// A slot whose HOST is empty is free.
inline bool IsSlotUsed(const DEVICE_INFO& device) {
    return device.HOST[0] != L'\0';
}

// The 128 device records, indexed by slot. Zero-filled at start-up.
extern DEVICE_INFO g_DeviceTable[kMaxDevices];

// Copies wide text into a fixed field of `chars` characters, cut and terminated.
void CopyWide(wchar_t* dst, size_t chars, const wchar_t* src);
template <size_t N>
void CopyWide(wchar_t (&dst)[N], const wchar_t* src) {
    CopyWide(dst, N, src);
}
