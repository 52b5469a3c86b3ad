#include "client/settings/param_network_follow.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <QTime>
#include <QWidget>
#include <cstdio>
#include <utility>

#include "client/engine/channel_manager.h"
#include "client/liveview/connect_queue.h"
#include "client/settings/lan_settings.h"
#include "client/settings/live_channels.h"
#include "client/settings/param_network.h"
#include "client/settings/param_network_news.h"
#include "client/settings/settings_ui.h"
#include "client/shell/current_user.h"
#include "client/store/channel_texts.h"
#include "client/store/data_store.h"
#include "platform/text_convert.h"

namespace {

// The log row's content and the message when the look-up at the start did not find the camera.
constexpr const char* kNotFoundLog = "Device not found at its new address";
constexpr const char* kNotFoundText =
    "A camera whose network settings were being written when the client last ended was not found where "
    "it was asked to go:";
// What became of a camera the notice said was still looked for; %1 is the time.
constexpr const char* kFoundText = "Found at %1 where it was asked to go; its live channels are open again:";
constexpr const char* kFoundStayedText =
    "Found at %1 where it was, with its old settings; its live channels are open again there:";
constexpr const char* kNoLongerText = "No longer looked for: the device was edited or deleted:";
constexpr const char* kNotSavedText =
    "The device's new address could not be saved; edit the device on the device page!";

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

// The channels closed for the write open again in their panes, and the device's start-up channels (the
// live view tried them at the row's address before it was found). A channel still being tried is tried
// again at once, at the row's address now.
void ReopenClosed(const SettingsContext& ctx, int slot, const PendingNetworkWrite& w) {
    ClosedChannels closed;
    closed.slot = slot;
    closed.deviceId = w.deviceId;
    for (const auto& [channel, pane] : w.closed) closed.channels.push_back({channel, pane});
    ReopenLiveChannels(ctx.liveView, closed);
}

void OpenChannels(const SettingsContext& ctx, int slot, const PendingNetworkWrite& w) {
    if (!ctx.liveView) return;
    ReopenClosed(ctx, slot, w);
    ctx.liveView->OpenStartupChannels(slot);
}

// What a camera found means for the device in `slot`; what the user must learn goes to `*news`. False
// when the row could not be written: the camera is looked for again, and the write stays kept.
bool Handle(const SettingsContext& ctx, int slot, const PendingNetworkWrite& w, const CameraSearch& search,
            QString* news) {
    const DEVICE_INFO& d = g_DeviceTable[slot];
    // The source names the device as it was when the write was sent.
    const std::wstring source = ChannelLogSource(d, w.channel, d.NAME);
    if (search.found == CameraFound::kStayed) {
        // Where it was: reporting the settings asked, it took them there.
        Log(ctx, search.took ? "Modify Network" : kStayedLog, source, w.asked);
        OpenChannels(ctx, slot, w);
        // Another camera holds the place asked: the user learns why the row stays.
        if (search.otherThere)
            *news = News(Tx(kOtherCameraText) + " " + QString::fromStdString(AskedPlace(w.asked)), source,
                         w.asked, Tx(kStayedText));
        return true;
    }
    const RowAfterWrite row = DecideRowAfterWrite(g_DeviceTable, slot, w.before, w.asked);
    if (row.clash) {
        // Another row holds where this one would go: it stays, and its channels with it.
        Log(ctx, "Modify Network", source, w.asked);
        *news = News(Tx(kRowClashText) + " " +
                         QString::fromStdString(AddressText(row.change.host, row.change.port)),
                     source, w.asked);
        return true;
    }
    if (row.change.rowChanged) {
        if (ctx.store->UpdateDeviceAddress(slot, row.change.host, row.change.port) != 0) {
            *news = News(Tx(kNotSavedText), source, w.asked, Tx(kStillLookedForText));
            return false;
        }
        // Whatever was opened meanwhile at the old address (a start's connect, a double click) would be
        // reconnected there without end: it opens again at the new one.
        ReopenLiveChannels(ctx.liveView, CloseLiveChannels(ctx.liveView, slot));
    }
    Log(ctx, "Modify Network", source, w.asked);
    OpenChannels(ctx, slot, w);
    return true;
}

std::chrono::milliseconds Pace(const NetworkProbePlan& plan, int round) {
    return plan.keptPace ? plan.keptPace(round) : liveview::RetryDelay(round);
}

}  // namespace

CNetworkWriteFollow::CNetworkWriteFollow(std::function<SettingsContext()> context, IQvSdk& sdk,
                                         QObject* parent, const NetworkProbePlan& plan,
                                         const PendingNetworkWrite& kept)
    : QObject(parent),
      m_context(std::move(context)),
      m_sdk(sdk),
      m_plan(plan),
      m_configPath(SettingsConfigPath(m_context().configPath)),
      m_write(kept) {
    const int slot = SlotOf(kept.deviceId);
    if (slot < 0) {
        GiveUp(slot);
        return;
    }
    const DEVICE_INFO& d = g_DeviceTable[slot];
    m_source = ChannelLogSource(d, kept.channel, d.NAME);
    // Listed for Exit's question as the page lists its writes.
    m_out = std::make_shared<CNetworkWriteOut>(m_configPath, kept,
                                               WideToUtf8(m_source) + " -> " + AskedPlace(kept.asked));
    m_rowHost = d.HOST;
    m_rowPort = d.PORT;
    // First as the page looks for a camera whose answer did not come.
    Look(m_plan);
}

CNetworkWriteFollow::CNetworkWriteFollow(std::function<SettingsContext()> context, IQvSdk& sdk,
                                         QObject* parent, const NetworkProbePlan& plan,
                                         std::shared_ptr<CNetworkWriteOut> out, LookFor what)
    : QObject(parent),
      m_context(std::move(context)),
      m_sdk(sdk),
      m_plan(plan),
      m_configPath(SettingsConfigPath(m_context().configPath)),
      m_write(out->Write()),
      m_out(std::move(out)),
      m_what(what) {
    const int slot = SlotOf(m_write->deviceId);
    if (slot < 0) {
        GiveUp(slot);
        return;
    }
    const DEVICE_INFO& d = g_DeviceTable[slot];
    m_source = ChannelLogSource(d, m_write->channel, d.NAME);
    m_rowHost = d.HOST;
    m_rowPort = d.PORT;
    m_round = 1;
    Schedule();
}

CNetworkWriteFollow::~CNetworkWriteFollow() {
    *m_alive = false;
}

int CNetworkWriteFollow::Slot() const {
    const int slot = SlotOf(m_write->deviceId);
    if (slot < 0) return -1;
    const DEVICE_INFO& d = g_DeviceTable[slot];
    return m_rowHost == d.HOST && m_rowPort == d.PORT ? slot : -1;
}

void CNetworkWriteFollow::Look(const NetworkProbePlan& plan) {
    const int slot = Slot();
    if (slot < 0) {
        GiveUp(SlotOf(m_write->deviceId));
        return;
    }
    // The row's account and address as they are now.
    const QV_NETWORK_CFG asked = m_write->asked;
    const WriteLogins logins = LoginsAfterWrite(g_DeviceTable[slot], asked);
    const bool moved = CameraMoves(m_write->before, asked);
    m_queue.Queue([&sdk = m_sdk, asked, logins, moved, plan, what = m_what, cancelled = m_queue.Cancelled(),
                   alive = m_alive, this](const std::atomic<bool>&) {
        CCancellableSdk calls(sdk, cancelled);
        const CameraSearch found =
            FindCamera(calls, asked, logins.atAsked, logins.atRow, moved, what, plan, cancelled);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, this, found] {
                if (*alive) Result(found);
            },
            Qt::QueuedConnection);
    });
}

void CNetworkWriteFollow::Schedule() {
    QTimer::singleShot(Pace(m_plan, m_round - 1), this, [this] {
        if (m_done) return;
        ++m_round;
        // One round: once where it was asked to go, once where it was.
        Look({std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    });
}

void CNetworkWriteFollow::Result(const CameraSearch& search) {
    if (m_done) return;
    const int slot = Slot();
    if (slot < 0) {
        GiveUp(SlotOf(m_write->deviceId));
        return;
    }
    const bool lookUp = m_round == 0;  // the start's look-up, as long as the page's
    if (search.found == CameraFound::kAsked || (lookUp && search.found == CameraFound::kStayed)) {
        Finish(slot, search);
        return;
    }
    if (search.found == CameraFound::kStayed) {
        // Where it was without the settings: it may not have restarted yet. It stayed once it has served
        // its old settings there for a whole look-up's time.
        const auto now = std::chrono::steady_clock::now();
        if (!m_atRowSince) m_atRowSince = now;
        if (now - *m_atRowSince >= m_plan.lookFor) {
            Finish(slot, search);
            return;
        }
    } else {
        m_atRowSince.reset();
    }
    if (lookUp) {
        // Said once, in the log and to the user; it goes on being looked for.
        const SettingsContext ctx = m_context();
        const DEVICE_INFO& d = g_DeviceTable[slot];
        const std::wstring source = ChannelLogSource(d, m_write->channel, d.NAME);
        if (ctx.store) Log(ctx, kNotFoundLog, source, m_write->asked);
        QString more = search.otherThere ? Tx(kOtherCameraText) + " " +
                                               QString::fromStdString(AskedPlace(m_write->asked)) + "\n"
                                         : QString();
        Tell(News(Tx(kNotFoundText), source, m_write->asked, more + Tx(kStillLookedForText)), true);
        m_told = true;
        m_round = 1;
    }
    Schedule();
}

void CNetworkWriteFollow::Finish(int slot, const CameraSearch& search) {
    const SettingsContext ctx = m_context();
    QString news;
    if (ctx.store && !Handle(ctx, slot, *m_write, search, &news)) {
        // The row could not be written: said once, and looked for again as a camera not found yet.
        if (!m_told) Tell(news, true);
        m_told = true;
        m_atRowSince.reset();
        if (m_round == 0) m_round = 1;
        Schedule();
        return;
    }
    m_done = true;
    Forget();
    m_queue.Cancel();
    if (news.isEmpty() && m_told) {
        // The notice said it was still looked for: it now says when and where it was found.
        const char* found = search.found == CameraFound::kStayed && !search.took ? kFoundStayedText : kFoundText;
        news = News(Tx(found).arg(QTime::currentTime().toString("HH:mm:ss")), m_source, m_write->asked);
    }
    Tell(news);
}

void CNetworkWriteFollow::GiveUp(int slot) {
    m_done = true;
    m_queue.Cancel();
    Forget();
    // Moved by the user: what was closed for the write follows the row; a device gone has nothing left.
    const SettingsContext ctx = m_context();
    if (slot >= 0) ReopenClosed(ctx, slot, *m_write);
    if (m_told) Tell(News(Tx(kNoLongerText), m_source, m_write->asked));
}

void CNetworkWriteFollow::Forget() {
    if (m_out)
        std::exchange(m_out, nullptr)->Answered();
    else if (m_write)
        ClearPendingNetworkWrite(m_configPath, *m_write);
}

std::vector<std::pair<int, int>> CNetworkWriteFollow::End() {
    if (m_done || !m_write) return {};
    m_done = true;
    m_queue.Cancel();
    m_out.reset();  // the new write replaces it in the file
    // The new write's page says what becomes of it now.
    if (m_told) Notice().Set(m_context(), m_write->deviceId, QString(), false);
    return m_write->closed;
}

void CNetworkWriteFollow::Tell(const QString& news, bool open) {
    if (news.isEmpty()) return;
    Notice().Set(m_context(), m_write->deviceId, news, open);
}

CFollowNotice& CNetworkWriteFollow::Notice() {
    return CFollowNotice::Of(parent() ? parent() : this);
}

std::vector<CNetworkWriteFollow*> FollowKeptNetworkWrites(const std::function<SettingsContext()>& context,
                                                          IQvSdk& sdk, QObject* parent,
                                                          const NetworkProbePlan& plan) {
    const SettingsContext ctx = context();
    const std::string configPath = SettingsConfigPath(ctx.configPath);
    // An empty table read from nowhere would make every kept write look like one for a deleted device:
    // they are kept for a start that can read the devices.
    if (!ctx.store || ctx.store->DeviceTableUnread()) {
        if (!LoadPendingNetworkWrites(configPath).empty())
            std::fprintf(stderr, "Vistrel: the device table could not be read; the network writes still out "
                                 "stay kept for the next start\n");
        return {};
    }
    ForgetUnusableNetworkWrites(configPath, [](int deviceId) { return SlotOf(deviceId) >= 0; });
    std::vector<CNetworkWriteFollow*> follows;
    for (const PendingNetworkWrite& kept : LoadPendingNetworkWrites(configPath))
        follows.push_back(new CNetworkWriteFollow(context, sdk, parent, plan, kept));
    return follows;
}

void FollowUnansweredNetworkWrites(QObject* parent) {
    DefaultSettingsContext().follows = parent;
    QObject::connect(parent, &QObject::destroyed, [parent] {
        if (DefaultSettingsContext().follows == parent) DefaultSettingsContext().follows = nullptr;
    });
    FollowKeptNetworkWrites([] { return DefaultSettingsContext(); }, LibQvSdk(), parent);
}

std::vector<std::pair<int, int>> EndNetworkWriteFollows(QObject* owner, int deviceId) {
    std::vector<std::pair<int, int>> closed;
    if (!owner) return closed;
    for (CNetworkWriteFollow* f : owner->findChildren<CNetworkWriteFollow*>(Qt::FindDirectChildrenOnly)) {
        if (f->DeviceId() != deviceId) continue;
        for (const auto& c : f->End()) closed.push_back(c);
    }
    return closed;
}
