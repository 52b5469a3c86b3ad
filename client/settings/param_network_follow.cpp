#include "client/settings/param_network_follow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <utility>

#include "client/engine/channel_manager.h"
#include "client/settings/lan_settings.h"
#include "client/settings/param_network.h"
#include "client/settings/settings_ui.h"
#include "client/shell/current_user.h"
#include "client/store/channel_texts.h"
#include "client/store/data_store.h"
#include "platform/text_convert.h"

namespace {

// The log row's content and the message when the camera was not found.
constexpr const char* kNotFoundLog = "Device not found at its new address";
constexpr const char* kNotFoundText =
    "A camera whose network settings were being written when the client last ended was not found where "
    "it was asked to go:";

// The slot of the device row with this ID; -1 when it is gone.
int SlotOf(int deviceId) {
    for (int slot = 0; slot < kMaxDevices; ++slot)
        if (IsSlotUsed(g_DeviceTable[slot]) && g_DeviceTable[slot].ID == deviceId) return slot;
    return -1;
}

std::string AskedPlace(const QV_NETWORK_CFG& asked) {
    return FieldText(asked.ip, sizeof asked.ip) + ":" + std::to_string(asked.httpPort);
}

void Log(const SettingsContext& ctx, const char* content, const std::wstring& source,
         const QV_NETWORK_CFG& asked) {
    const TranslateFn words = [](const char* english) { return Tx(english).toStdString(); };
    ctx.store->AddLog(2, 8, ToWide(Tx(content)), source, Utf8ToWide(g_CurrentUser.Name()),
                      Utf8ToWide(NetworkLogAbout(asked, FieldText(asked.dns2, sizeof asked.dns2), words)));
}

// `first` with the camera and where it was asked to go on the next line, and `more` under it.
QString News(const QString& first, const std::wstring& source, const QV_NETWORK_CFG& asked,
             const QString& more = QString()) {
    QString text = first + "\n" + FromWide(source) + " -> " + QString::fromStdString(AskedPlace(asked));
    if (!more.isEmpty()) text += "\n" + more;
    return text;
}

// What the look-up's result means for the device in `slot`; what the user must learn goes to `*news`.
// False when the kept write stays for the next start (the row could not be written).
bool Handle(const SettingsContext& ctx, int slot, const PendingNetworkWrite& w, const CameraSearch& search,
            QString* news) {
    const DEVICE_INFO& d = g_DeviceTable[slot];
    // The source names the device as it was when the write was sent.
    const std::wstring source = ChannelLogSource(d, w.channel, d.NAME);
    switch (search.found) {
        case CameraFound::kAsked: {
            const RowAfterWrite row = DecideRowAfterWrite(g_DeviceTable, slot, w.before, w.asked);
            if (row.clash) {
                // Another row holds where this one would go: it stays, and its channels with it.
                Log(ctx, "Modify Network", source, w.asked);
                *news = News(Tx(kRowClashText) + " " +
                                 QString::fromStdString(AddressText(row.change.host, row.change.port)),
                             source, w.asked);
                return true;
            }
            if (row.change.rowChanged &&
                ctx.store->UpdateDeviceAddress(slot, row.change.host, row.change.port) != 0) {
                *news = News(
                    Tx("The device's new address could not be saved; edit the device on the device page!"),
                    source, w.asked);
                return false;
            }
            Log(ctx, "Modify Network", source, w.asked);
            break;
        }
        case CameraFound::kStayed:
            // Where it was: reporting the settings asked, it took them there.
            if (search.took) Log(ctx, "Modify Network", source, w.asked);
            if (!search.otherThere) break;
            // Another camera holds the place asked: the row stays, and the user learns why before the
            // camera is looked for there by hand.
            if (ctx.liveView) ctx.liveView->OpenStartupChannels(slot);
            *news = News(Tx(kOtherCameraText) + " " + QString::fromStdString(AskedPlace(w.asked)), source,
                         w.asked, Tx(kStayedText));
            return true;
        default:
            Log(ctx, kNotFoundLog, source, w.asked);
            *news = News(Tx(kNotFoundText), source, w.asked,
                         search.otherThere
                             ? Tx(kOtherCameraText) + " " + QString::fromStdString(AskedPlace(w.asked))
                             : QString());
            return true;
    }
    // The live view connected them once, at the row's address then.
    if (ctx.liveView) ctx.liveView->OpenStartupChannels(slot);
    return true;
}

}  // namespace

CNetworkWriteFollow::CNetworkWriteFollow(std::function<SettingsContext()> context, IQvSdk& sdk,
                                         QObject* parent, const NetworkProbePlan& plan)
    : QObject(parent),
      m_context(std::move(context)),
      m_configPath(SettingsConfigPath(m_context().configPath)) {
    m_write = LoadPendingNetworkWrite(m_configPath);
    const int slot = m_write ? SlotOf(m_write->deviceId) : -1;
    if (slot < 0) {
        // None kept, one that cannot be read back, or its device is gone: nothing to look for, ever.
        ForgetPendingNetworkWrite(m_configPath);
        m_done = true;
        return;
    }
    const QV_NETWORK_CFG asked = m_write->asked;
    const WriteLogins logins = LoginsAfterWrite(g_DeviceTable[slot], asked);
    const bool moved = CameraMoves(m_write->before, asked);
    m_queue.Queue([&sdk, asked, logins, moved, plan, cancelled = m_queue.Cancelled(), alive = m_alive,
                   this](const std::atomic<bool>&) {
        CCancellableSdk calls(sdk, cancelled);
        const CameraSearch found = FindCamera(calls, asked, logins.atAsked, logins.atRow, moved,
                                              LookFor::kSettings, plan, cancelled);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, this, found] {
                if (*alive) Finish(found);
            },
            Qt::QueuedConnection);
    });
}

CNetworkWriteFollow::~CNetworkWriteFollow() {
    *m_alive = false;
}

void CNetworkWriteFollow::Finish(const CameraSearch& search) {
    const SettingsContext ctx = m_context();
    const PendingNetworkWrite w = *m_write;
    const int slot = SlotOf(w.deviceId);
    QString news;
    // A device gone meanwhile has nothing left to follow.
    if (slot < 0 || !ctx.store || Handle(ctx, slot, w, search, &news))
        ClearPendingNetworkWrite(m_configPath, w);
    m_done = true;
    if (news.isEmpty()) return;
    m_news = news;
    // The start may still be on its way (the splash, the login, the live view's connects): the news waits
    // for the main window to show, and then holds nothing up.
    auto* window = qobject_cast<QWidget*>(parent());
    if (window && !window->isVisible())
        window->installEventFilter(this);
    else
        ShowNews();
}

bool CNetworkWriteFollow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Show) {
        watched->removeEventFilter(this);
        // Once the window is on the screen, above it.
        QMetaObject::invokeMethod(
            this, [this] { ShowNews(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void CNetworkWriteFollow::ShowNews() {
    if (m_news.isEmpty()) return;
    NoticeText(m_context(), std::exchange(m_news, QString()), qobject_cast<QWidget*>(parent()));
}

void FollowUnansweredNetworkWrite(QObject* parent) {
    new CNetworkWriteFollow([] { return DefaultSettingsContext(); }, LibQvSdk(), parent);
}
