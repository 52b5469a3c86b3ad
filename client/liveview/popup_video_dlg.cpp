/*
 * Shows one channel in a window of its own by binding the picture's pane to slot 17 and playing
 * the channel's key there. Open does the binding, then takes the aspect from the main stream and
 * sizes the window; a double click changes the size again through ApplySize. m_key is the bound
 * channel, and -1 tells the destructor and the zone control that nothing is playing.
 */
#include "client/liveview/popup_video_dlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "client/engine/channel_manager.h"
#include "client/liveview/channel_labels.h"
#include "client/liveview/single_video_wnd.h"
#include "client/liveview/zone_steering.h"
#include "client/shell/translate_window.h"

namespace liveview {

CPopupVideoDlg::CPopupVideoDlg(const PanelContext& ctx, QWidget* parent) : CSkinDialog(parent), m_ctx(ctx) {
    setObjectName("119");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    m_caption = new QLabel(this);
    m_caption->setObjectName("1286");
    m_caption->setGeometry(12, 4, 400, 18);
}

CPopupVideoDlg::~CPopupVideoDlg() {
    // m_video stays null when Open refused the channel, so a slot this window never bound is left
    // alone. After OnCancel m_key is -1: the slot is not stopped twice, but its window is still
    // detached.
    if (m_ctx.engine && m_video) {
        if (m_key != -1) m_ctx.engine->QV_ChnM_Stop(kPopupVideoSlot);
        m_ctx.engine->SetSlotWindow(kPopupVideoSlot, nullptr);
    }
}

bool CPopupVideoDlg::Open() {
    TranslateWindow(this);
    InitSkin(kSkinDefaultColor, true);
    if (!ValidRef(deviceSlot, channelIndex)) {
        reject();
        return false;
    }
    m_video = new CSingleVideoWnd(this);
    m_video->setObjectName("3102");
    m_video->show();
    // The channel is looked up at each call, so the zone control has no target once OnCancel has
    // cleared m_key.
    m_steering = new CZoneSteering(m_ctx, m_video, [this]() -> std::optional<ChannelRef> {
        return m_key == -1 ? std::nullopt : DecodeChannelKey(m_key);
    });
    connect(m_video, &CSingleVideoWnd::paneNotice, this, [this](int note, int, int, int) {
        if (PaneNote(note) == PaneNote::DblClk) OnPaneDblClk();
    });
    m_key = EncodeChannelKey(deviceSlot, channelIndex);
    if (m_ctx.engine) {
        m_ctx.engine->SetSlotWindow(kPopupVideoSlot, m_video->pane()->paneWindow());
        m_ctx.engine->PlaySlot(kPopupVideoSlot, m_key);
    }
    const DEVICE_INFO& d = g_DeviceTable[deviceSlot];
    m_caption->setText(QString::fromStdWString(FormatChannel(ChannelLabel::Caption, {d.HOST, d.PORT, d.NAME}, channelIndex)));
    const STREAM_INFO info = CChannelManager::MainStreamOf(m_key);
    // Without a known stream size the 4:3 default stays.
    if (info.width > 0 && info.height > 0) {
        m_aspectWidth = info.width;
        m_aspectHeight = info.height;
    }
    // Set before ApplySize, because OnSkinSize places the picture only from here on.
    m_initialised = true;
    ApplySize();
    show();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    return true;
}

void CPopupVideoDlg::ApplySize() {
    const WindowSize s = popupSize(m_aspectWidth, m_aspectHeight, m_large);
    resize(s.width, s.height);
    update();
}

void CPopupVideoDlg::OnSkinSize(int type, int cx, int cy) {
    CSkinDialog::OnSkinSize(type, cx, cy);
    if (m_initialised && m_video) m_video->setGeometry(4, 28, cx - 8, cy - 32);
}

void CPopupVideoDlg::OnPaneDblClk() {
    if (m_aspectHeight <= 0) return;
    m_large = !m_large;
    ApplySize();
}

void CPopupVideoDlg::OnCancel() {
    if (m_ctx.engine && m_key != -1) m_ctx.engine->QV_ChnM_Stop(kPopupVideoSlot);
    m_key = -1;
    reject();
}

}  // namespace liveview
