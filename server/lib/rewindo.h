#pragma once
// Rewindo: the recording server. A remote viewer logs in over TCP, lists recorded device channels,
// queries the recordings of one channel on one day and streams a recording file, with seek and position
// through its session. The host answers logins and queries through three callbacks.
//
// Wire records: all integers 32-bit little-endian, texts single-byte and NUL-padded.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define REWINDO_API __attribute__((visibility("default")))

#pragma pack(push, 1)

// In front of every request and reply.
typedef struct MSG_HEADER {
    int32_t command;
    int32_t reserved;
    int32_t value;   // replies: result code; seek and position requests: percentage
    int32_t index;   // seek and position: stream slot; open reply: slot; position reply: percent
    int32_t length;  // payload bytes that follow
} MSG_HEADER;

typedef struct LOGIN_INFO {
    char user[32];
    char password[32];
} LOGIN_INFO;

// One recorded device channel, at most 31 characters.
typedef struct DEVICE_ENTRY {
    char name[32];
} DEVICE_ENTRY;

typedef struct REC_QUERY {
    char device[32];  // a DEVICE_ENTRY name
    int32_t type;     // 0 any, 1 manual, 2 alarm, 3 plan
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t start;  // second of the day
    int32_t end;
} REC_QUERY;

typedef struct REC_ENTRY {
    int32_t channel;
    int32_t type;
    int32_t size;  // file size in bytes, low 32 bits
    int32_t startYear, startMonth, startDay, startHour, startMinute, startSecond;
    int32_t endYear, endMonth, endDay, endHour, endMinute, endSecond;
    char path[128];  // "X:\MediaRecord\..." as the viewer sends it back to open the stream
} REC_ENTRY;

#pragma pack(pop)

enum {
    CMD_LOGIN = 1,
    CMD_DEVICE_LIST = 3,
    CMD_RECORD_QUERY = 4,
    CMD_OPEN_STREAM = 5,
    CMD_OPEN_STREAM_NORETRY = 8,
    CMD_SEEK = 9,
    CMD_GET_POSITION = 16,
};

// Results of the exports and of the replies on the wire.
enum {
    SRV_OK = 0,
    SRV_ERR_NO_SESSION_SLOT = 0x10001,
    SRV_ERR_BAD_STATE = 0x10002,
    SRV_ERR_NULL_HANDLE = 0x10003,
    SRV_ERR_INVALID_ARG = 0x10004,
    SRV_ERR_NULL_ARG = 0x10005,
    SRV_ERR_NO_MEMORY = 0x10008,
    SRV_ERR_THREAD_START = 0x10009,
    SRV_ERR_STREAM_NOT_OPEN = 0x10010,
    SRV_ERR_NO_STREAM_SLOT = 0x10011,
    SRV_ERR_AUTH_FAILED = 0x10012,
};

typedef void* REWINDO_HANDLE;

// 0 accepts the login. Each text holds at most 32 characters.
typedef int (*AUTH_CALLBACK)(REWINDO_HANDLE server, const char* user, const char* password, void* userWord);
// Sets *buffer to *count DEVICE_ENTRY records owned by the host; they must stay valid until the same
// thread calls again.
typedef int (*DEVLIST_QUERY_CALLBACK)(REWINDO_HANDLE server, DEVICE_ENTRY** buffer, int* count,
                                      void* userWord);
// As above with REC_ENTRY records; the query is the library's copy, valid during the call.
typedef int (*REC_QUERY_CALLBACK)(REWINDO_HANDLE server, const REC_QUERY* query, REC_ENTRY** buffer,
                                  int* count, void* userWord);

REWINDO_API int Rewindo_InitSocket(void);
REWINDO_API int Rewindo_DeInitSocket(void);
// Creates a stopped server with port 9000 and a 5000 ms socket time-out; it reads its settings from
// "Config.ini" in the program folder. Always 0; *handle is null when memory is short.
REWINDO_API int Rewindo_Init(REWINDO_HANDLE* handle);
// Stops the server when started, waits for all its threads, frees it.
REWINDO_API int Rewindo_Cleanup(REWINDO_HANDLE handle);
REWINDO_API int Rewindo_SetAuthCallBack(REWINDO_HANDLE handle, AUTH_CALLBACK cb, void* userWord);
REWINDO_API int Rewindo_SetDevListQueryCallBack(REWINDO_HANDLE handle, DEVLIST_QUERY_CALLBACK cb,
                                                void* userWord);
REWINDO_API int Rewindo_SetRecQueryCallBack(REWINDO_HANDLE handle, REC_QUERY_CALLBACK cb, void* userWord);
// Below 10: seconds; 10 or more: milliseconds; 0 is refused.
REWINDO_API int Rewindo_SetConnectTimeout(REWINDO_HANDLE handle, unsigned int timeout);
// Listens on the low 16 bits of port. Returns SRV_ERR_INVALID_ARG for port 0 and SRV_ERR_BAD_STATE when
// the server is already started or the port cannot be bound.
REWINDO_API int Rewindo_Start(REWINDO_HANDLE handle, int port);
// Stops listening, ends every session, stream and pending connection, and returns when they have ended.
REWINDO_API int Rewindo_Stop(REWINDO_HANDLE handle);
// Reads the settings (section REWINDO: LISTEN, MAXCONNECTIONS, FIRSTMESSAGEMS, MAXPEERCONNECTIONS,
// MAXPEERSTREAMS, STALLSECONDS, SENDBUFFERKB; section DRIVES: the recording drives) from another file than
// the program folder's "Config.ini". Only while the server is stopped.
REWINDO_API int Rewindo_LoadSettings(REWINDO_HANDLE handle, const char* iniPath);

#ifdef __cplusplus
}
#endif
