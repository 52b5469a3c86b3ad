#include "client/settings/param_session.h"

#include <utility>

ParamSession::ParamSession(IQvSdk& sdk, ParamWorker& worker, Hooks hooks)
    : m_sdk(sdk, worker.Cancelled()), m_worker(worker), m_hooks(std::move(hooks)) {}

ParamSession::~ParamSession() {
    StopPreviewAndLogout();
    m_worker.Queue([sdk = m_sdk, pending = m_pending, window = m_window]() mutable {
        if (const QV_HANDLE h = pending->exchange(0)) {
            sdk.StopRealPlay(h);
            sdk.Logout(h);
        }
    });
}

void ParamSession::OpenChannel(int slot, int channel, const LoginBuffers& login, bool loginTextsFit,
                               std::shared_ptr<IQvFrameSink> window) {
    if (m_handle != 0 && slot == m_slot && channel == m_channel) return;
    if (m_worker.Busy()) {  // one camera job at a time: a write still out is not dropped for a login
        if (m_hooks.message) m_hooks.message(m_hooks.busyText);
        return;
    }
    if (!loginTextsFit) {
        if (m_hooks.message) m_hooks.message("Login Failure!");
        return;
    }
    const QV_HANDLE old = m_handle;
    const unsigned generation = ++m_generation;
    std::shared_ptr<IQvFrameSink> oldWindow = std::exchange(m_window, window);
    m_worker.Start<LoginResult>(
        "Connecting, please wait...",
        [sdk = m_sdk, old, oldWindow, login, channel, window, pending = m_pending]() mutable {
            if (old != 0) {
                sdk.StopRealPlay(old);
                sdk.Logout(old);
            }
            LoginResult r;
            int error = 0;
            r.handle = sdk.Login(login.host, login.user, login.password, login.port, &error);
            if (r.handle == 0) return r;
            // Until the continuation takes it, the login is the destructor's to end.
            pending->store(r.handle);
            const QV_REALPLAY_PARAM play{channel + 1, 1, 0, 7, {}};
            if (sdk.RealPlay(r.handle, window.get(), &play) != 0) {
                if (pending->exchange(0) != 0) sdk.Logout(r.handle);
                r.handle = 0;
                r.previewFailed = true;
                return r;
            }
            // A failed read leaves zeros.
            sdk.GetConfig(r.handle, QV_CFG_DEVICE_INFO, &r.info, sizeof r.info);
            return r;
        },
        [this, slot, channel, generation](LoginResult r) {
            m_handle = 0;  // the old login ended in the job
            m_pending->store(0);  // this continuation takes the new one
            if (generation != m_generation) {
                // Logged out (the page was left) while this login ran: end it too.
                if (r.handle != 0) QueueLogout(r.handle);
                return;
            }
            if (r.handle == 0 && !r.previewFailed) {
                if (m_hooks.loggedOut) m_hooks.loggedOut();
                if (m_hooks.message) m_hooks.message("Login Failure!");
                return;
            }
            // A preview failure keeps slot and channel with no handle, as a login whose preview ended.
            m_slot = slot;
            m_channel = channel;
            m_deviceInfo = r.info;
            if (r.previewFailed) {
                if (m_hooks.loggedOut) m_hooks.loggedOut();
                if (m_hooks.message) m_hooks.message("Connect Failure!");
                return;
            }
            m_handle = r.handle;
            if (m_hooks.loggedIn) m_hooks.loggedIn();
        });
}

void ParamSession::StopPreviewAndLogout() {
    ++m_generation;
    if (m_handle == 0) return;
    const QV_HANDLE h = m_handle;
    m_handle = 0;
    m_slot = -1;
    m_channel = -1;
    QueueLogout(h);
}

void ParamSession::DropLogin() {
    if (m_handle == 0) return;
    const QV_HANDLE h = m_handle;
    m_handle = 0;
    QueueLogout(h);
}

void ParamSession::QueueLogout(QV_HANDLE h) {
    m_worker.Queue([sdk = m_sdk, h, window = m_window]() mutable {
        sdk.StopRealPlay(h);
        sdk.Logout(h);
    });
    if (m_hooks.loggedOut) m_hooks.loggedOut();
}
