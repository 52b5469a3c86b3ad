/*
 * Shows the head of the alarm queue as live video and four text lines. AddAlarm and OnNext each
 * get an AlarmView from the queue and pass it to ShowAlarm, which switches the display slot and
 * fills the labels. g_AlarmPopupKey records the channel playing in that slot; the steering reads
 * it, and both OnCancel and the destructor stop the slot and set it back to -1.
 */
#include "client/liveview/alarm_popup_dlg.h"

#include <QDateTime>
#include <QLabel>

#include "client/engine/channel_manager.h"
#include "client/liveview/channel_labels.h"
#include "client/liveview/single_video_wnd.h"
#include "client/liveview/zone_steering.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/shell_interfaces.h"
#include "client/shell/translate_window.h"

namespace liveview {

int g_AlarmPopupKey = -1;

namespace {

QLabel* Static(QWidget* parent, int id, const QString& text, QRect r) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::number(id));
    l->setGeometry(r);
    return l;
}

}  // namespace

CAlarmPopupDlg::CAlarmPopupDlg(const PanelContext& ctx, QWidget* parent) : CSkinDialog(parent), m_ctx(ctx) {
    setObjectName("310");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    resize(444, 500);
    Static(this, 1286, PanelText("Linkage Alarm"), QRect(12, 4, 300, 18));
    m_video = new CSingleVideoWnd(this);
    m_video->setObjectName("3101");
    // QRect built from two points includes both corners, so the picture is 434 by 354 pixels.
    m_video->setGeometry(QRect(QPoint(5, 27), QPoint(438, 380)));
    const char* labels[4] = {"Alarm Channel:", "Alarm Type:", "Alarm Time:", "Alarm Queue:"};
    QLabel** values[4] = {&m_channel, &m_type, &m_time, &m_length};
    const int ids[4] = {1273, 1274, 1276, 1275};
    for (int i = 0; i < 4; ++i) {
        // Rows sit 22 pixels apart under the picture: 390, 412, 434 and 456.
        const int y = 390 + 22 * i;
        Static(this, 0, PanelText(labels[i]), QRect(12, y, 110, 18));
        *values[i] = Static(this, ids[i], QString(), QRect(125, y, 310, 18));
    }
    m_next = MakeTextButton(this, 1020, g_SkinBitmaps[4], PanelText("Next"));
    m_cancel = MakeTextButton(this, 1021, g_SkinBitmaps[4], PanelText("Cancel"));
    m_next->setEnabled(false);
    connect(m_next, &QAbstractButton::clicked, this, [this] { OnNext(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    // The key is read at each call, not captured, so steering follows the channel after Next.
    m_steering = new CZoneSteering(m_ctx, m_video, [] { return DecodeChannelKey(g_AlarmPopupKey); });
    now = [] { return QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdWString(); };
    if (m_ctx.engine) m_ctx.engine->SetSlotWindow(kAlarmSlot, m_video->pane()->paneWindow());
    m_open = true;
}

CAlarmPopupDlg::~CAlarmPopupDlg() {
    if (m_ctx.engine) {
        // After OnCancel the key is already -1, so the slot is not stopped a second time.
        if (g_AlarmPopupKey != -1) m_ctx.engine->QV_ChnM_Stop(kAlarmSlot);
        m_ctx.engine->SetSlotWindow(kAlarmSlot, nullptr);
    }
    g_AlarmPopupKey = -1;
    m_open = false;
}

void CAlarmPopupDlg::OnInitDialog() {
    TranslateWindow(this);
    InitSkin(kSkinDefaultColor, true);
}

void CAlarmPopupDlg::OnSkinSize(int type, int cx, int cy) {
    CSkinDialog::OnSkinSize(type, cx, cy);
    m_next->setGeometry(cx - 180, cy - 35, 80, 25);
    m_cancel->setGeometry(cx - 92, cy - 35, 80, 25);
}

QLabel* CAlarmPopupDlg::Value(int id) const {
    switch (id) {
        case 1273: return m_channel;
        case 1274: return m_type;
        case 1276: return m_time;
        case 1275: return m_length;
        default: return nullptr;
    }
}

void CAlarmPopupDlg::AddAlarm(int channelKey, int kind) {
    // A refused alarm gives no view and leaves the display untouched; without a clock function the
    // time stays empty.
    const auto view = m_queue.Add(channelKey, kind, now ? now() : std::wstring());
    if (view) ShowAlarm(*view);
}

void CAlarmPopupDlg::ShowAlarm(const AlarmView& view) {
    // Empty when the alarm only queued behind the displayed one; then just the count and the Next
    // button change.
    if (view.show) {
        const AlarmEntry& e = *view.show;
        const int key = EncodeChannelKey(e.device, e.channel);
        // A further alarm from the channel already playing keeps its stream running and only
        // renews the text.
        if (key != g_AlarmPopupKey && m_ctx.engine) {
            if (g_AlarmPopupKey != -1) m_ctx.engine->QV_ChnM_Stop(kAlarmSlot);
            g_AlarmPopupKey = key;
            m_ctx.engine->PlaySlot(kAlarmSlot, key);
        }
        const DEVICE_INFO& d = g_DeviceTable[e.device];
        m_channel->setText(QString::fromStdWString(FormatChannel(ChannelLabel::Popup, {d.HOST, d.PORT, d.NAME}, e.channel)));
        m_type->setText(PanelText(QString::fromWCharArray(AlarmKindText(e.kind)).toUtf8().constData()));
        m_time->setText(QString::fromStdWString(e.time));
    }
    m_length->setText(QString::number(view.length));
    m_next->setEnabled(view.nextEnabled);
}

void CAlarmPopupDlg::OnNext() {
    // Black until the next camera's frames arrive, never the previous camera's last picture.
    m_video->pane()->ClearPicture();
    if (m_queue.size() == 0) return;
    const AlarmView view = m_queue.Next();
    // With three alarms queued, Next leaves two and stays enabled, then leaves one and is
    // disabled.
    if (view.length > 0) ShowAlarm(view);
    else m_next->setEnabled(false);
}

void CAlarmPopupDlg::OnCancel() {
    // Without a message service the window closes unasked; a declined question leaves the slot
    // playing and the queue intact.
    if (m_queue.CancelNeedsConfirm() && m_ctx.messages &&
        !m_ctx.messages->ShowMessageBox(PanelText("Alarm queue is greater than 1, confirm close the window?").toStdString(),
                                        PanelText("Check").toStdString(), true)) {
        return;
    }
    m_open = false;
    if (m_ctx.engine && g_AlarmPopupKey != -1) m_ctx.engine->QV_ChnM_Stop(kAlarmSlot);
    g_AlarmPopupKey = -1;
    reject();
}

}  // namespace liveview
