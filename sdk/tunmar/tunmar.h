#pragma once
// libTunmar: the network library that carries every exchange of the client with a camera channel.
// One function per ordinal of the original import table (the ordinal is noted at each). A connection
// is an opaque non-zero handle; texts are ANSI (UTF-8 here); a result of 0 means success.
//
// Callbacks come on the library's threads, for several connections at once. After TM_StopStream no
// stream callback of the connection starts; one in progress is waited for at most 3 seconds, and
// TM_ERR_TIMEOUT says it was still running. After TM_Destroy no callback of that connection runs or will run.
// A callback may call TM_CloseTalk on its own connection.
#include <cstdint>

#include "media/media_format.h"  // FRAME_HEADER, STREAM_INFO

#if defined(__GNUC__)
#define TUNMAR_API __attribute__((visibility("default")))
#else
#define TUNMAR_API
#endif

extern "C" {

typedef intptr_t TM_HANDLE;  // 0 = no connection

// Event types of the event callback; 0 and other values are ignored by the client.
enum {
    TM_EVENT_CONNECTED = 1,     // connection up (also after a successful reconnect)
    TM_EVENT_RECONNECTING = 2,  // reconnect attempt
    TM_EVENT_CLOSED = 3,        // closed by the device
    TM_EVENT_LOST = 4,          // connection lost (read failure or time-out)
    TM_EVENT_LOST_STREAM = 5,   // connection lost while a stream ran
};

// Data types of the stream callback.
enum {
    TM_DATA_FRAME = 0,        // FRAME_HEADER (16 bytes) + payload; length covers both
    TM_DATA_STREAM_INFO = 1,  // STREAM_INFO (16 bytes)
    TM_DATA_FRAME_RATE = 2,   // int frames per second
};

// Alarm kinds of the alarm callback. The two further words: channel (1-based), and 1 when the alarm
// is raised, 0 when it ends.
enum {
    TM_ALARM_MOTION = 0,
    TM_ALARM_INPUT = 1,
};

// Talk modes of TM_OpenTalk.
enum {
    TM_TALK_G711 = 1,
    TM_TALK_G726 = 4,
    TM_TALK_MODE5 = 5,  // taken as G.711 by the simulator
};

// Start-stream request (ordinal 7).
#pragma pack(push, 1)
struct TM_STREAM_REQUEST {
    int32_t channel;   // 1-based
    int32_t stream;    // 1 main, 0 sub
    int32_t reserved;  // 0
    uint8_t mode;      // 7 first connection, 3 second
};
#pragma pack(pop)
static_assert(sizeof(TM_STREAM_REQUEST) == 13);

// The user word is the channel key the caller registered. Every callback returns 0.
typedef int (*TM_EventCallback)(TM_HANDLE conn, int eventType, intptr_t user);
typedef int (*TM_StreamCallback)(TM_HANDLE conn, int dataType, const uint8_t* data, int length,
                                 intptr_t user);
typedef int (*TM_AlarmCallback)(TM_HANDLE conn, int kind, int word1, int word2, intptr_t user);

// Result codes besides 0.
enum {
    TM_ERR_PARAM = -1,         // bad handle or argument
    TM_ERR_CONNECT = -2,       // the device could not be reached
    TM_ERR_AUTH = -3,          // user or password refused
    TM_ERR_TIMEOUT = -4,       // no answer in time
    TM_ERR_REFUSED = -5,       // the device refused the request
    TM_ERR_DISCONNECTED = -6,  // the connection went down before the answer came
    TM_ERR_NOT_SENT = -7,      // the request never left: the connection was down
};

TUNMAR_API int TM_Login(TM_HANDLE* outHandle, const char* user, const char* password, const char* host,
                        uint16_t port);                                                 // 3
TUNMAR_API int TM_Destroy(TM_HANDLE h);                                                 // 4
TUNMAR_API int TM_StartStream(TM_HANDLE h, const TM_STREAM_REQUEST* request);           // 7
TUNMAR_API int TM_StopStream(TM_HANDLE h);                                              // 8
TUNMAR_API int TM_SetEventCallback(TM_HANDLE h, TM_EventCallback cb, intptr_t user);    // 9
TUNMAR_API int TM_SetStreamCallback(TM_HANDLE h, TM_StreamCallback cb, intptr_t user);  // 10
TUNMAR_API int TM_SetAlarmCallback(TM_HANDLE h, TM_AlarmCallback cb, intptr_t user);    // 11
TUNMAR_API int TM_SetConfig(TM_HANDLE h, int command, const void* data, int length);    // 12
// A selective read (video encode, resolution, audio encode: the stream field; motion area: the area
// number) carries its selector in the buffer, so the buffer is sent as well as filled.
TUNMAR_API int TM_GetConfig(TM_HANDLE h, int command, void* buffer, int length);       // 13
TUNMAR_API int TM_PtzMove(TM_HANDLE h, int code, int speed);                           // 14
TUNMAR_API int TM_PtzPreset(TM_HANDLE h, int code, int preset);                        // 15
TUNMAR_API int TM_PtzSwitch(TM_HANDLE h, int code);                                    // 16
TUNMAR_API int TM_SendSerial(TM_HANDLE h, const void* data, int length);               // 17
TUNMAR_API int TM_OpenTalk(TM_HANDLE h, int mode);                                     // 18
TUNMAR_API int TM_CloseTalk(TM_HANDLE h);                                              // 19
TUNMAR_API int TM_SendTalk(TM_HANDLE h, const void* frame, int length, int64_t time);  // 20
TUNMAR_API int TM_PtzSetting(TM_HANDLE h, int code, int value);                        // 26

}  // extern "C"
