#include "client/settings/param_network_follow.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "client/engine/channel_manager.h"
#include "client/settings/lan_settings.h"
#include "client/settings/param_network.h"
#include "client/settings/settings_ui.h"
#include "client/shell/current_user.h"
#include "client/store/channel_texts.h"
#include "client/store/data_store.h"
#include "platform/text_convert.h"

namespace {

// The slot of the device row with this ID; -1 when it is gone.
int SlotOf(int deviceId) {
    for (int slot = 0; slot < kMaxDevices; ++slot)
        if (IsSlotUsed(g_DeviceTable[slot]) && g_DeviceTable[slot].ID == deviceId) return slot;
    return -1;
}

}  // namespace

CNetworkWriteFollow::CNetworkWriteFollow(const SettingsContext& ctx, IQvSdk& sdk, QObject* parent,
                                         const NetworkProbePlan& plan)
    : QObject(parent), m_ctx(ctx), m_configPath(SettingsConfigPath(ctx.configPath)) {
    m_write = LoadPendingNetworkWrite(m_configPath);
    const int slot = m_write ? SlotOf(m_write->deviceId) : -1;
    LoginBuffers probe;
    if (slot < 0 || !MakeLoginBuffers(Utf8ToWide(FieldText(m_write->asked.ip, sizeof m_write->asked.ip)),
                                      g_DeviceTable[slot].USER, g_DeviceTable[slot].PASS,
                                      m_write->asked.httpPort, &probe)) {
        if (m_write) ClearPendingNetworkWrite(m_configPath, *m_write);
        m_done = true;
        return;
    }
    const QV_NETWORK_CFG asked = m_write->asked;
    const bool moved = CameraMoves(m_write->before, asked);
    m_queue.Queue([&sdk, asked, probe, moved, plan, cancelled = m_queue.Cancelled(), alive = m_alive,
                   this](const std::atomic<bool>&) {
        CCancellableSdk calls(sdk, cancelled);
        const bool found = FindCamera(calls, asked, probe, moved, LookFor::kSettings, plan, cancelled);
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

void CNetworkWriteFollow::Finish(bool found) {
    m_done = true;
    const PendingNetworkWrite w = *m_write;
    ClearPendingNetworkWrite(m_configPath, w);
    const int slot = SlotOf(w.deviceId);
    if (!found || slot < 0 || !m_ctx.store) return;
    const DEVICE_INFO& d = g_DeviceTable[slot];
    // The source names the device as it was when the write was sent.
    const std::wstring source = ChannelLogSource(d, w.channel, d.NAME);
    const AddressChange change = DecideAddressChange(d.HOST, d.PORT, w.before, w.asked);
    if (change.rowChanged) m_ctx.store->UpdateDeviceAddress(slot, change.host, change.port);
    const TranslateFn words = [](const char* english) { return Tx(english).toStdString(); };
    m_ctx.store->AddLog(2, 8, ToWide(Tx("Modify Network")), source, Utf8ToWide(g_CurrentUser.Name()),
                        Utf8ToWide(NetworkLogAbout(w.asked, FieldText(w.asked.dns2, sizeof w.asked.dns2), words)));
}

void FollowUnansweredNetworkWrite(QObject* parent) {
    new CNetworkWriteFollow(DefaultSettingsContext(), LibQvSdk(), parent);
}
