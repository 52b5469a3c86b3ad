/*
 * Provides two implementations of the camera interface. The binding passes each call straight to
 * the library, while CCancellableSdk wraps another IQvSdk and tests its cancel flag before each
 * camera request. With the flag set, a request fails without reaching the wrapped object, so a job
 * of several steps runs quickly through the rest. The flag is tested on entry only and does not
 * interrupt a call already under way.
 */
#include "client/settings/param_sdk.h"

namespace {
// Holds no state of its own, so one shared instance can serve all callers.
class LibQvSdkBinding final : public IQvSdk {
  public:
    QV_HANDLE Login(const char* host, const char* user, const char* password, uint16_t port,
                    int* error) override {
        return QV_SDK_Login(host, user, password, port, error);
    }
    int Logout(QV_HANDLE h) override { return QV_SDK_Logout(h); }
    int RealPlay(QV_HANDLE h, void* window, const QV_REALPLAY_PARAM* param) override {
        return QV_SDK_RealPlay(h, window, param);
    }
    int StopRealPlay(QV_HANDLE h) override { return QV_SDK_StopRealPlay(h); }
    int GetConfig(QV_HANDLE h, int command, void* buffer, int size) override {
        return QV_SDK_GetConfig(h, command, buffer, size);
    }
    int SetConfig(QV_HANDLE h, int command, const void* buffer, int size) override {
        return QV_SDK_SetConfig(h, command, buffer, size);
    }
    int GetSupportAttr(QV_HANDLE h, QV_SUPPORT_ATTR* attr) override { return QV_SDK_GetSupportAttr(h, attr); }
    int SelectPic(QV_HANDLE h, int x, int y) override { return QV_SDK_SelectPic(h, x, y); }
    int MouseMove(QV_HANDLE h, int buttonDown, int x, int y, QV_RECT paneRect) override {
        return QV_SDK_MouseMove(h, buttonDown, x, y, paneRect);
    }
    int SetPenPixel(QV_HANDLE h, int width) override { return QV_SDK_SetPenPixel(h, width); }
    int SetDrawCallBack(QV_HANDLE h, QV_HANDLE h2, QV_DrawCallback callback, void* user) override {
        return QV_SDK_SetDrawCallBack(h, h2, callback, user);
    }
    int InputDrawData(QV_HANDLE h, const QV_DRAW_ITEM* items, int count, int redraw) override {
        return QV_SDK_InputDrawData(h, items, count, redraw);
    }
    int EnablePic(QV_HANDLE h, const char* name, int show, int redraw) override {
        return QV_SDK_EnablePic(h, name, show, redraw);
    }
};
}  // namespace

IQvSdk& LibQvSdk() {
    // Built on first use, and the language makes that initialisation thread-safe.
    static LibQvSdkBinding binding;
    return binding;
}

namespace {
// Has to stay nonzero: the jobs take 0 as success, so 0 here would pass off an untouched buffer as
// the camera's answer.
constexpr int kGone = -1;
}

// A cancelled login returns handle 0, which the video page treats as not logged in; the error code
// is stored only if the caller gave a place for it.
QV_HANDLE CCancellableSdk::Login(const char* host, const char* user, const char* password, uint16_t port,
                                 int* error) {
    if (Gone()) {
        if (error) *error = kGone;
        return 0;
    }
    return m_sdk->Login(host, user, password, port, error);
}
int CCancellableSdk::RealPlay(QV_HANDLE h, void* window, const QV_REALPLAY_PARAM* param) {
    return Gone() ? kGone : m_sdk->RealPlay(h, window, param);
}
// When cancelled, the buffer stays as the caller filled it, so callers initialise their records
// first: ReadVideo then returns frequency 50.
int CCancellableSdk::GetConfig(QV_HANDLE h, int command, void* buffer, int size) {
    return Gone() ? kGone : m_sdk->GetConfig(h, command, buffer, size);
}
// A cancelled write is not sent, and its nonzero result also keeps the attribute read in
// OnFrequencyApply from running.
int CCancellableSdk::SetConfig(QV_HANDLE h, int command, const void* buffer, int size) {
    return Gone() ? kGone : m_sdk->SetConfig(h, command, buffer, size);
}
int CCancellableSdk::GetSupportAttr(QV_HANDLE h, QV_SUPPORT_ATTR* attr) {
    return Gone() ? kGone : m_sdk->GetSupportAttr(h, attr);
}
int CCancellableSdk::SelectPic(QV_HANDLE h, int x, int y) {
    return Gone() ? kGone : m_sdk->SelectPic(h, x, y);
}
int CCancellableSdk::MouseMove(QV_HANDLE h, int buttonDown, int x, int y, QV_RECT paneRect) {
    return Gone() ? kGone : m_sdk->MouseMove(h, buttonDown, x, y, paneRect);
}
int CCancellableSdk::SetPenPixel(QV_HANDLE h, int width) {
    return Gone() ? kGone : m_sdk->SetPenPixel(h, width);
}
int CCancellableSdk::SetDrawCallBack(QV_HANDLE h, QV_HANDLE h2, QV_DrawCallback callback, void* user) {
    return Gone() ? kGone : m_sdk->SetDrawCallBack(h, h2, callback, user);
}
int CCancellableSdk::InputDrawData(QV_HANDLE h, const QV_DRAW_ITEM* items, int count, int redraw) {
    return Gone() ? kGone : m_sdk->InputDrawData(h, items, count, redraw);
}
int CCancellableSdk::EnablePic(QV_HANDLE h, const char* name, int show, int redraw) {
    return Gone() ? kGone : m_sdk->EnablePic(h, name, show, redraw);
}
