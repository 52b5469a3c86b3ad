#pragma once
// The camera SDK as the parameter dialog calls it: one method per call of libQVSDK, so that the program
// binds the library and tests script the camera.
#include "sdk/qvsdk/qvsdk.h"

class IQvSdk {
  public:
    virtual ~IQvSdk() = default;
    virtual QV_HANDLE Login(const char* host, const char* user, const char* password, uint16_t port,
                            int* error) = 0;
    virtual int Logout(QV_HANDLE h) = 0;
    virtual int RealPlay(QV_HANDLE h, void* window, const QV_REALPLAY_PARAM* param) = 0;
    virtual int StopRealPlay(QV_HANDLE h) = 0;
    virtual int GetConfig(QV_HANDLE h, int command, void* buffer, int size) = 0;
    virtual int SetConfig(QV_HANDLE h, int command, const void* buffer, int size) = 0;
    virtual int GetSupportAttr(QV_HANDLE h, QV_SUPPORT_ATTR* attr) = 0;
    virtual int SelectPic(QV_HANDLE h, int x, int y) = 0;
    virtual int MouseMove(QV_HANDLE h, int buttonDown, int x, int y, QV_RECT paneRect) = 0;
    virtual int SetPenPixel(QV_HANDLE h, int width) = 0;
    virtual int SetDrawCallBack(QV_HANDLE h, QV_HANDLE h2, QV_DrawCallback callback, void* user) = 0;
    virtual int InputDrawData(QV_HANDLE h, const QV_DRAW_ITEM* items, int count, int redraw) = 0;
    virtual int EnablePic(QV_HANDLE h, const char* name, int show, int redraw) = 0;
};

// libQVSDK itself (QV_SDK_Init and QV_SDK_Cleanup stay with the program's start and exit).
IQvSdk& LibQvSdk();
