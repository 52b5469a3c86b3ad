#pragma once
// libQVSDK: the camera SDK of the remote parameter dialog: login, live preview into a frame sink,
// configuration blocks by command id (sdk/devproto/config_blocks.h), capabilities, and the drawing of
// motion areas on the preview. It speaks the same device protocol as libTunmar, so one camera keeps one
// configuration for both. Texts are ANSI (UTF-8 here); a result of 0 means success unless noted.
#include <cstddef>
#include <cstdint>

#include "sdk/devproto/config_blocks.h"

#if defined(__GNUC__)
#define QVSDK_API __attribute__((visibility("default")))
#else
#define QVSDK_API
#endif

extern "C" {

typedef intptr_t QV_HANDLE;  // login handle, 0 = none

#pragma pack(push, 1)
// Preview request: {channel (1-based), stream 1 main / 0 sub, 0, mode 7, three bytes of padding}.
struct QV_REALPLAY_PARAM {
    int32_t channel;
    int32_t stream;
    int32_t reserved;
    uint8_t mode;
    uint8_t padding[3];
};
#pragma pack(pop)
static_assert(sizeof(QV_REALPLAY_PARAM) == 16);

struct QV_RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct QV_DRAW_PEN {
    int32_t colour;  // 0x00BBGGRR
    int32_t style;   // 0
    int32_t width;   // 1
    int32_t reserved;
};
static_assert(sizeof(QV_DRAW_PEN) == 16);

// One area to draw. The pen pointer makes the record 80 bytes on a 64-bit system (76 with 32-bit
// pointers); every field before it keeps its offset.
#pragma pack(push, 4)
struct QV_DRAW_ITEM {
    char name[32];  // area number as text, "1".."4"
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t enabled;  // 0/1
    int32_t zero[3];
    int32_t kind;   // 2 (a rectangle)
    int32_t flags;  // 0
    QV_DRAW_PEN* pen;
};
#pragma pack(pop)
static_assert(offsetof(QV_DRAW_ITEM, pen) == 72);

// Reports a rectangle drawn or moved on the preview: (handle, left, top, right, bottom, area name,
// user pointer). Runs on the SDK's thread (the caller of QV_SDK_MouseMove here); returns 0.
typedef int (*QV_DrawCallback)(int handle, int left, int top, int right, int bottom, const char* name,
                               void* user);

// Results of the calls besides 0 (the device protocol's codes). A camera that answered no gives
// QV_ERR_REFUSED; QV_ERR_TIMEOUT and QV_ERR_DISCONNECTED mean the request went out and its answer never
// came, so a write may still have been taken; QV_ERR_NOT_SENT means it never left (the link was down), so
// the camera cannot have taken it.
enum {
    QV_ERR_PARAM = -1,
    QV_ERR_CONNECT = -2,
    QV_ERR_AUTH = -3,
    QV_ERR_TIMEOUT = -4,
    QV_ERR_REFUSED = -5,
    QV_ERR_DISCONNECTED = -6,
    QV_ERR_NOT_SENT = -7,
};

QVSDK_API int QV_SDK_Init();
QVSDK_API int QV_SDK_Cleanup();

// host, user and password are zero-filled 32-byte buffers (read up to their first zero byte, at most 32
// bytes). Returns the login handle, 0 on failure with *error set (negative TM-style code).
QVSDK_API QV_HANDLE QV_SDK_Login(const char* host, const char* user, const char* password, uint16_t port,
                                 int* error);
QVSDK_API int QV_SDK_Logout(QV_HANDLE h);

// window: the frame sink of the preview pane, as libQVPlayer's set-window call takes it.
QVSDK_API int QV_SDK_RealPlay(QV_HANDLE h, void* window, const QV_REALPLAY_PARAM* param);
QVSDK_API int QV_SDK_StopRealPlay(QV_HANDLE h);

QVSDK_API int QV_SDK_GetConfig(QV_HANDLE h, int command, void* buffer, int size);
QVSDK_API int QV_SDK_SetConfig(QV_HANDLE h, int command, const void* buffer, int size);
QVSDK_API int QV_SDK_GetSupportAttr(QV_HANDLE h, QV_SUPPORT_ATTR* attr);

// Motion-area drawing on the preview (pane coordinates).
QVSDK_API int QV_SDK_SelectPic(QV_HANDLE h, int x, int y);
QVSDK_API int QV_SDK_MouseMove(QV_HANDLE h, int buttonDown, int x, int y, QV_RECT paneRect);
QVSDK_API int QV_SDK_SetPenPixel(QV_HANDLE h, int width);
QVSDK_API int QV_SDK_SetDrawCallBack(QV_HANDLE h, QV_HANDLE h2, QV_DrawCallback callback, void* user);
QVSDK_API int QV_SDK_InputDrawData(QV_HANDLE h, const QV_DRAW_ITEM* items, int count, int redraw);
QVSDK_API int QV_SDK_EnablePic(QV_HANDLE h, const char* name, int show, int redraw);

}  // extern "C"
