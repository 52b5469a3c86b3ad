#pragma once
// The camera SDK as the parameter dialog calls it: one method per call of libQVSDK, so that the program
// binds the library and tests script the camera.
#include "platform/background_work.h"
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

// The SDK as the dialog's worker jobs see it: once the dialog has gone (`cancelled` set), every call that
// asks the camera for something fails at once, so a job gives up between its requests; StopRealPlay and
// Logout still go out. A value: each job keeps its own copy.
class CCancellableSdk final : public IQvSdk {
  public:
    CCancellableSdk(IQvSdk& sdk, CWorkQueue::CancelFlag cancelled)
        : m_sdk(&sdk), m_cancelled(std::move(cancelled)) {}
    QV_HANDLE Login(const char* host, const char* user, const char* password, uint16_t port,
                    int* error) override;
    int Logout(QV_HANDLE h) override { return m_sdk->Logout(h); }
    int RealPlay(QV_HANDLE h, void* window, const QV_REALPLAY_PARAM* param) override;
    int StopRealPlay(QV_HANDLE h) override { return m_sdk->StopRealPlay(h); }
    int GetConfig(QV_HANDLE h, int command, void* buffer, int size) override;
    int SetConfig(QV_HANDLE h, int command, const void* buffer, int size) override;
    int GetSupportAttr(QV_HANDLE h, QV_SUPPORT_ATTR* attr) override;
    int SelectPic(QV_HANDLE h, int x, int y) override;
    int MouseMove(QV_HANDLE h, int buttonDown, int x, int y, QV_RECT paneRect) override;
    int SetPenPixel(QV_HANDLE h, int width) override;
    int SetDrawCallBack(QV_HANDLE h, QV_HANDLE h2, QV_DrawCallback callback, void* user) override;
    int InputDrawData(QV_HANDLE h, const QV_DRAW_ITEM* items, int count, int redraw) override;
    int EnablePic(QV_HANDLE h, const char* name, int show, int redraw) override;

  private:
    bool Gone() const { return m_cancelled && m_cancelled->load(); }
    IQvSdk* m_sdk;
    CWorkQueue::CancelFlag m_cancelled;
};

// libQVSDK itself (QV_SDK_Init and QV_SDK_Cleanup stay with the program's start and exit).
IQvSdk& LibQvSdk();
