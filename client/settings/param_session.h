#pragma once
// The parameter dialog's login: one camera at a time, logged in on the worker, its preview started into
// the pane's frame sink, and its state (handle, slot, channel, description) kept on the UI thread.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "client/settings/param_preview_relay.h"
#include "client/settings/param_sdk.h"
#include "client/settings/param_text.h"
#include "client/settings/param_worker.h"

class ParamSession {
  public:
    // `message` shows a text (translated by the caller); `loggedIn` runs after a login with a preview
    // (the dialog then shows the colour page).
    struct Hooks {
        std::function<void(const std::string&)> message;
        std::function<void()> loggedIn;
        // The login is gone, however it went: failed, ended with its preview, dropped or logged out
        // (the dialog repaints the pane and shows the colour page without a camera).
        std::function<void()> loggedOut;
        std::string busyText;  // the message of a login refused while a job is out
    };
    ParamSession(IQvSdk& sdk, ParamWorker& worker, Hooks hooks);
    // A login still running is ended on the worker once its current request has returned (its
    // continuation never comes); nothing waits for it.
    ~ParamSession();
    ParamSession(const ParamSession&) = delete;
    ParamSession& operator=(const ParamSession&) = delete;

    // A double click on channel `channel` of the device in `slot`. Nothing when this channel is already
    // logged in, the busy text while another job is out; texts too long for the login buffers are
    // refused before any call.
    // The preview goes to `window`, which the jobs keep alive until the login's logout has run.
    void OpenChannel(int slot, int channel, const LoginBuffers& login, bool loginTextsFit,
                     std::shared_ptr<IQvFrameSink> window);
    // Clears the login at once and queues the camera's logout.
    void StopPreviewAndLogout();
    // After a network change that moved the camera: the handle goes, slot and channel stay.
    void DropLogin();

    QV_HANDLE Handle() const { return m_handle; }
    int Slot() const { return m_slot; }
    int Channel() const { return m_channel; }
    const char (&DeviceInfo() const)[64] { return m_deviceInfo.model; }

  private:
    struct LoginResult {
        QV_HANDLE handle = 0;
        bool previewFailed = false;
        QV_DEVICE_INFO info{};
    };

    void QueueLogout(QV_HANDLE h);

    CCancellableSdk m_sdk;  // each job takes a copy: it gives up once the dialog has gone
    ParamWorker& m_worker;
    std::shared_ptr<IQvFrameSink> m_window;  // of the current login
    Hooks m_hooks;
    QV_HANDLE m_handle = 0;  // UI thread only, like the rest of the state
    int m_slot = -1;
    int m_channel = -1;
    QV_DEVICE_INFO m_deviceInfo{};
    unsigned m_generation = 0;  // bumped by each login and logout; a login finishing late is ended
    // The handle of a login the worker made whose continuation has not taken it yet.
    std::shared_ptr<std::atomic<QV_HANDLE>> m_pending = std::make_shared<std::atomic<QV_HANDLE>>(0);
};
