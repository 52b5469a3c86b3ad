#pragma once
// Wire constants of the five camera families, shared by the finder and the camera simulator.
#include <cstdint>

namespace finder_wire {

inline constexpr char kLimitedBroadcast[] = "255.255.255.255";
inline constexpr char kJ3Group[] = "239.255.255.250";

inline constexpr uint16_t kGPort = 10000;         // G: local port and destination
inline constexpr uint16_t kG2DevicePort = 10000;  // G2: cameras listen here
inline constexpr uint16_t kG2SendPort = 10112;    // G2: requests leave from here
inline constexpr uint16_t kG2ReplyPort = 9999;    // G2: answers arrive here
inline constexpr uint16_t kJ3Port = 8002;         // J3: group port, requests and answers
inline constexpr uint16_t kJ3SendPort = 10113;
inline constexpr uint16_t kJ6DevicePort = 6801;
inline constexpr uint16_t kJ6LocalPort = 10111;
inline constexpr uint16_t kJ7Port = 7999;

// The G2 password scrambling key (8 bytes). A setting in both programs; this is its default.
inline constexpr unsigned char kG2DefaultKey[8] = {0x5A, 0x3C, 0x96, 0x1E, 0x7B, 0xD2, 0x48, 0xA5};

// Texts on the wire are 8-bit texts in this code page unless a setting says otherwise.
inline constexpr char kDefaultCodePage[] = "UTF-8";

// Family codes carried in TDevInfo::nDevType.
inline constexpr int kFamilyG = 2;
inline constexpr int kFamilyJ7 = 3;
inline constexpr int kFamilyJ3 = 6;
inline constexpr int kFamilyJ6 = 7;
inline constexpr int kFamilyG2 = 8;

}  // namespace finder_wire
