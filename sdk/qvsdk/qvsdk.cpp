// libQVSDK over the device protocol; the preview is decoded and shown by a libQVPlayer player.
#include "sdk/qvsdk/qvsdk.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/text_convert.h"
#include "sdk/devproto/device_client.h"
#include "sdk/devproto/handle_table.h"
#include "sdk/devproto/wire.h"
#include "sdk/qvplayer/qvplayer.h"
#include "sdk/qvsdk/motion_drawing.h"

namespace {

using devproto::CDeviceClient;
using devproto::CPayload;

constexpr int kFieldBytes = 32;
// The device client's results are handed to the SDK's callers unchanged, so both sets of codes
// must agree in value.
static_assert(int{QV_ERR_PARAM} == int{devproto::kErrParam} &&
              int{QV_ERR_CONNECT} == int{devproto::kErrConnect} &&
              int{QV_ERR_AUTH} == int{devproto::kErrAuth} &&
              int{QV_ERR_TIMEOUT} == int{devproto::kErrTimeout} &&
              int{QV_ERR_REFUSED} == int{devproto::kErrRefused} &&
              int{QV_ERR_DISCONNECTED} == int{devproto::kErrDisconnected} &&
              int{QV_ERR_NOT_SENT} == int{devproto::kErrNotSent});

// One logged-in camera: its connection, its motion areas and at most one preview player. Stream
// messages reach the player through OnPush, and the player calls DrawHook to have the areas
// painted. The player holds a bare pointer to this object, so StopRealPlay must run before the
// object goes.
class CSdkLogin : public CDeviceClient::IListener {
  public:
    CDeviceClient client;
    CMotionDrawing drawing;

    int RealPlay(IQvFrameSink* sink, const QV_REALPLAY_PARAM& param) {
        StopRealPlay();
        QVP_HANDLE player = 0;
        if (QVP_Create(&player) != 0) return devproto::kErrParam;
        QVP_SetMute(player, 0, 1);  // the preview is silent
        QVP_SetWindow(player, sink);
        QVP_SetDrawCallback(player, &CSdkLogin::DrawHook, reinterpret_cast<intptr_t>(this));
        devproto::StartStreamRequest request{param.channel, param.stream, param.mode};
        std::vector<uint8_t> payload = CPayload().Bytes(&request, sizeof(request)).Data();
        {
            // The player is stored before the request goes out, because OnPush drops whatever
            // arrives while m_player is 0. The lock is released before the request, so that OnPush
            // can run while the answer is awaited.
            std::lock_guard lock(m_lock);
            m_player = player;
            m_streamOpen = false;
            m_request = payload;  // sent again after a reconnect
        }
        int rc = client.Request(devproto::kStartStream, payload);
        // Also takes back the player stored above, so a refused start leaves no preview behind.
        if (rc != 0) StopRealPlay();
        return rc;
    }

    // Synchronous: the player is gone and no frame reaches it after the return.
    void StopRealPlay() {
        QVP_HANDLE player;
        {
            // Taking the handle under the lock waits for a frame being fed in and makes later ones
            // return early. A second caller finds 0, so the player is destroyed once.
            std::lock_guard lock(m_lock);
            player = m_player;
            m_player = 0;
        }
        if (!player) return;
        client.Post(devproto::kStopStream, {});
        QVP_Stop(player);
        QVP_SetWindow(player, nullptr);
        QVP_Destroy(player);
    }

    void OnPush(uint16_t type, const uint8_t* data, size_t length) override {
        std::lock_guard lock(m_lock);
        if (!m_player) return;
        // The stream description has to come first: frames are ignored until it has opened the
        // player.
        if (type == devproto::kStreamInfo && length == sizeof(STREAM_INFO)) {
            std::memcpy(&m_info, data, sizeof(m_info));
            // A new description, such as the one after a reconnect, resets the running stream
            // before it is opened again.
            if (m_streamOpen) QVP_ResetStream(m_player);
            // If opening or playing fails, frames stay ignored until the next description.
            m_streamOpen = QVP_OpenStream(m_player, &m_info, sizeof(m_info)) == 0 && QVP_Play(m_player) == 0;
        } else if (type == devproto::kFrame && m_streamOpen && length >= sizeof(FRAME_HEADER)) {
            FRAME_HEADER h;
            // Copied out, since the received bytes need not be aligned for the struct.
            std::memcpy(&h, data, sizeof(h));
            // The header's length must match the bytes that follow exactly; truncated, overlong
            // and empty frames are dropped.
            if (h.length != length - sizeof(h) || h.length == 0) return;
            const uint8_t* payload = data + sizeof(h);
            if (HasMagic(h.magic, kVideoFrameMagic)) {
                QVP_SetPictureSize(m_player, m_info.width, m_info.height);
                QVP_InputVideo(m_player, payload, static_cast<int>(h.length), h.keyFlag ? 1 : 0, h.timestamp,
                               0);
            } else if (HasMagic(h.magic, kAudioFrameMagic)) {
                QVP_InputAudio(m_player, payload, static_cast<int>(h.length), h.timestamp, 0);
            }
        }
    }

    void OnLink(int event) override {
        if (event != CDeviceClient::kLinkUp) return;
        std::lock_guard lock(m_lock);
        // Posted under the lock, so a concurrent StopRealPlay either clears the player first and
        // nothing is sent, or posts its stop after this start.
        if (m_player) client.Post(devproto::kStartStream, m_request);
    }

  private:
    // Runs inside the player's draw callback and takes only the drawing's own lock, not m_lock.
    static int DrawHook(QVP_HANDLE, void* dc, int, int, int paneWidth, int paneHeight, int offsetX,
                        int offsetY, intptr_t, intptr_t, intptr_t user) {
        reinterpret_cast<CSdkLogin*>(user)->drawing.Draw(static_cast<QVP_PICTURE*>(dc), paneWidth, paneHeight,
                                                         offsetX, offsetY);
        return 0;
    }

    std::mutex m_lock;  // guards the player against StopRealPlay while a frame goes in
    QVP_HANDLE m_player = 0;
    bool m_streamOpen = false;
    STREAM_INFO m_info{};
    std::vector<uint8_t> m_request;
};

devproto::CHandleTable<CSdkLogin> g_logins;

// The returned pointer keeps the login alive for the length of a call, even if another thread logs
// out meanwhile.
std::shared_ptr<CSdkLogin> Find(QV_HANDLE h) {
    return g_logins.Find(h);
}

// The 32-byte login buffers need not be terminated: read at most their size.
std::string Field(const char* buffer) {
    return buffer ? FieldText(buffer, kFieldBytes) : std::string();
}

}  // namespace

extern "C" {

int QV_SDK_Init() {
    return 0;
}

// Each preview is stopped before its connection closes, so the stop message still has a link to go
// out on.
int QV_SDK_Cleanup() {
    for (auto& login : g_logins.TakeAll()) {
        login->StopRealPlay();
        login->client.Close();
    }
    return 0;
}

QV_HANDLE QV_SDK_Login(const char* host, const char* user, const char* password, uint16_t port, int* error) {
    int ignored;
    // Lets the rest write *error without a test; on success it holds 0.
    if (!error) error = &ignored;
    if (!host || !user || !password) {
        *error = devproto::kErrParam;
        return 0;
    }
    auto login = std::make_shared<CSdkLogin>();
    *error = login->client.Open(Field(host), port, Field(user), Field(password));
    // The failed login was never put in the table and goes with its last pointer.
    if (*error != 0) return 0;
    // Listening starts only after Open has succeeded. The client gets a bare pointer to the object
    // that contains it, so Logout and Cleanup close it before letting go of the login.
    login->client.Start(login.get(), true);
    return g_logins.Add(login);
}

int QV_SDK_Logout(QV_HANDLE h) {
    // Taking the handle out first makes later calls with it fail, and a second logout returns the
    // parameter error.
    std::shared_ptr<CSdkLogin> login = g_logins.Take(h);
    if (!login) return devproto::kErrParam;
    login->StopRealPlay();
    login->client.Close();
    return 0;
}

int QV_SDK_RealPlay(QV_HANDLE h, void* window, const QV_REALPLAY_PARAM* param) {
    auto login = Find(h);
    if (!login || !param || param->channel < 1 || (param->stream != 0 && param->stream != 1))
        return devproto::kErrParam;
    // The void pointer must have been made from an IQvFrameSink pointer itself; one made from a
    // derived class could hold another address.
    return login->RealPlay(static_cast<IQvFrameSink*>(window), *param);
}

int QV_SDK_StopRealPlay(QV_HANDLE h) {
    auto login = Find(h);
    if (!login) return devproto::kErrParam;
    login->StopRealPlay();
    return 0;
}

int QV_SDK_GetConfig(QV_HANDLE h, int command, void* buffer, int size) {
    auto login = Find(h);
    return login ? login->client.GetConfig(command, buffer, size) : devproto::kErrParam;
}

int QV_SDK_SetConfig(QV_HANDLE h, int command, const void* buffer, int size) {
    auto login = Find(h);
    return login ? login->client.SetConfig(command, buffer, size) : devproto::kErrParam;
}

int QV_SDK_GetSupportAttr(QV_HANDLE h, QV_SUPPORT_ATTR* attr) {
    auto login = Find(h);
    if (!login || !attr) return devproto::kErrParam;
    std::vector<uint8_t> reply;
    int rc = login->client.Request(devproto::kGetSupport, {}, &reply);
    if (rc != 0) return rc;
    // Only a reply of exactly the struct's size is copied, so attr stays untouched on any error.
    if (reply.size() != sizeof(*attr)) return devproto::kErrParam;
    std::memcpy(attr, reply.data(), sizeof(*attr));
    return 0;
}

int QV_SDK_SelectPic(QV_HANDLE h, int x, int y) {
    auto login = Find(h);
    if (!login) return devproto::kErrParam;
    login->drawing.Press(x, y);
    return 0;
}

int QV_SDK_MouseMove(QV_HANDLE h, int buttonDown, int x, int y, QV_RECT paneRect) {
    auto login = Find(h);
    if (!login) return devproto::kErrParam;
    // The draw callback, if set, runs within this call, before it returns.
    login->drawing.Move(buttonDown != 0, x, y, paneRect);
    return 0;
}

int QV_SDK_SetPenPixel(QV_HANDLE h, int width) {
    auto login = Find(h);
    if (!login) return devproto::kErrParam;
    login->drawing.SetPenWidth(width);
    return 0;
}

int QV_SDK_SetDrawCallBack(QV_HANDLE h, QV_HANDLE, QV_DrawCallback callback, void* user) {
    auto login = Find(h);
    if (!login) return devproto::kErrParam;
    // The callback's type takes an int, so the handle is narrowed; the second handle is ignored.
    login->drawing.SetCallback(callback, user, static_cast<int>(h));
    return 0;
}

int QV_SDK_InputDrawData(QV_HANDLE h, const QV_DRAW_ITEM* items, int count, int) {
    auto login = Find(h);
    // A count of 0 is valid even with null items and removes all areas; more than 64 is refused.
    if (!login || count < 0 || count > 64 || (count > 0 && !items)) return devproto::kErrParam;
    login->drawing.SetAreas(items, count);
    return 0;
}

int QV_SDK_EnablePic(QV_HANDLE h, const char* name, int show, int) {
    auto login = Find(h);
    if (!login || !name) return devproto::kErrParam;
    // An unknown name gives the parameter error. Nothing is painted here: the change shows when
    // the player next calls DrawHook.
    return login->drawing.Show(FieldText(name, kFieldBytes), show != 0) ? 0 : devproto::kErrParam;
}

}  // extern "C"
