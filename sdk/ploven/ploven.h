#pragma once
// libPloven: finds cameras on the local network and changes their network settings. One function per
// ordinal of the original import table (noted at each). The search runs over UDP multicast (by default
// 239.255.255.250 port 8002, several programs may listen on it at once); the multicast interface is a
// setting so that trials can stay on loopback.
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define PLOVEN_API __attribute__((visibility("default")))
#else
#define PLOVEN_API
#endif

#pragma pack(push, 1)
// A camera's network settings: the tail of its search reply, and mode 1 of the settings command.
struct LAN_NET_PARAMS {
    char ip[16];
    char mask[16];
    char mac[18];
    char gateway[16];
    char unused[2];
    int32_t valueB;  // camera values, sent back unchanged
    int32_t valueA;
    char dns1[16];
    char dns2[16];
};
// One answering camera. Texts are NUL-terminated within their span.
struct LAN_SEARCH_REPLY {
    char deviceId[74];
    char version[33];
    char extra[41];
    char httpPort[16];
    LAN_NET_PARAMS net;  // at offset 164
};
#pragma pack(pop)
static_assert(sizeof(LAN_SEARCH_REPLY) == 272);
static_assert(sizeof(LAN_NET_PARAMS) == 108);
static_assert(offsetof(LAN_SEARCH_REPLY, net) == 164);

// The camera an order is for and the account that allows it (texts of at most 63 characters).
struct LAN_CREDENTIALS {
    const char* deviceId;
    const char* user;
    const char* password;
};

enum { LAN_MODE_NETWORK = 1, LAN_MODE_HTTP_PORT = 2 };

extern "C" {

typedef intptr_t PLV_HANDLE;
// Reply callback: (0, 0, the record, user); the record is valid only during the call.
typedef int (*PLV_ReplyCallback)(int reserved1, int reserved2, const LAN_SEARCH_REPLY* reply, intptr_t user);
// Command callback: status 1 with the camera's answer ("200 OK", "401 Unauthorized", "400 Bad Request"),
// or status 0 with "408 Timeout" when no camera answered in time.
typedef int (*PLV_CommandCallback)(int status, const char* replyText, int reserved, intptr_t user);

// Results besides 0.
enum { PLV_ERR_PARAM = -1, PLV_ERR_SOCKET = -2, PLV_ERR_TOO_LONG = -3 };

// Opens the search on a multicast group; `ttl` bounds how far the datagrams travel.
PLOVEN_API int PLV_Open(const char* group, int port, int ttl, PLV_HANDLE* outHandle);  // 1
// After PLV_Close returns no callback of the search starts any more. It does not wait for a callback
// that is running (that callback may itself be waiting for the closing thread), and it may be called
// from inside a callback; the search's thread ends once that callback returns.
PLOVEN_API int PLV_Close(PLV_HANDLE h);  // 2
// Setting or removing (nullptr) a callback has the same rule: the new one holds for every callback
// that starts after the call.
PLOVEN_API int PLV_SetCommandCallback(PLV_HANDLE h, PLV_CommandCallback cb, intptr_t user);  // 3
// The PC's IPv4 addresses (16-byte texts); kept for the requests, which carry them as the asker.
PLOVEN_API int PLV_SetLocalAddresses(const char (*addresses)[16], int count);  // 4
PLOVEN_API int PLV_Search(PLV_HANDLE h);                                       // 5
// Mode 1: data is a LAN_NET_PARAMS; mode 2: data is the HTTP port as text, NUL-padded to 32 bytes.
PLOVEN_API int PLV_SendCommand(PLV_HANDLE h, const LAN_CREDENTIALS* who, int mode, const void* data);  // 6
PLOVEN_API int PLV_SetReplyCallback(PLV_HANDLE h, PLV_ReplyCallback cb, intptr_t user);                // 7

// The multicast interface (an IPv4 address; empty or "0.0.0.0": the system's choice). Read by PLV_Open;
// the environment variable PLOVEN_INTERFACE gives the default.
PLOVEN_API void PLV_SetInterface(const char* ipv4);

}  // extern "C"
