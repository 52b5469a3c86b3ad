/*
 * Lists the channels of the used devices with a tick each and starts or stops one voice broadcast
 * to the ticked ones. The list stores only channel keys and ticks; Rows() joins them with the
 * current device table, planBroadcast accepts or refuses the choice, and OnBroadcast then drives
 * the engine. Whether a broadcast runs is asked of the engine, because it outlives the dialog.
 */
#include "client/liveview/broadcast_dlg.h"

#include <QHeaderView>
#include <QLabel>

#include "client/engine/channel_manager.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/shell_interfaces.h"
#include "client/shell/translate_window.h"

namespace liveview {

namespace {

BroadcastRow RowOf(int device, int channel) {
    const CHANNEL_INFO& c = g_DeviceTable[device].channels[channel];
    BroadcastRow r;
    r.key = EncodeChannelKey(device, channel);
    // Both conditions are needed: an open main connection whose channel has not reached the
    // connected state does not count.
    r.connected = c.mainConnection != 0 && c.state == kChannelConnected;
    r.codec = CChannelManager::MainStreamOf(r.key).audioCodec;
    return r;
}

QString RowLabel(const DEVICE_INFO& d, int channel) {
    // Channels are numbered from 1 with two digits: channel 0 of a device named Gate reads
    // "Gate-C01". Unnamed devices show host and port instead.
    if (d.NAME[0]) return QString("%1-C%2").arg(QString::fromWCharArray(d.NAME)).arg(channel + 1, 2, 10, QChar('0'));
    return QString("%1:%2-C%3").arg(QString::fromWCharArray(d.HOST)).arg(d.PORT).arg(channel + 1, 2, 10, QChar('0'));
}

}  // namespace

CBroadcastDlg::CBroadcastDlg(const PanelContext& ctx, QWidget* parent) : CSkinDialog(parent), m_ctx(ctx) {
    setObjectName("352");
    resize(380, 420);
    auto* caption = new QLabel(PanelText("Voice Broadcast"), this);
    caption->setObjectName("1286");
    caption->setGeometry(12, 4, 300, 18);
    m_list = new CSkinListCtrl(this);
    m_list->setObjectName("1216");
    AttachSkinScrollBars(m_list, g_SkinBitmaps[1]);
    m_list->setShowGrid(true);
    QPalette lp = m_list->palette();
    lp.setColor(QPalette::Base, fromColorRef(g_SkinControlColor));
    lp.setColor(QPalette::Text, Qt::white);
    m_list->setPalette(lp);
    m_list->setColumnCount(3);
    m_list->setHorizontalHeaderLabels({QString(), PanelText("Channel"), PanelText("Audio")});
    m_list->setColumnWidth(0, 22);
    m_list->setColumnWidth(1, 220);
    m_list->setColumnWidth(2, 80);
    m_broadcast = MakeTextButton(this, 1402, g_SkinBitmaps[4], PanelText("Broadcast"));
    m_selectAll = MakeTextButton(this, 1403, g_SkinBitmaps[4], PanelText("Select All"));
    m_close = MakeTextButton(this, 1, g_SkinBitmaps[4], PanelText("Cancel"));
    connect(m_broadcast, &QAbstractButton::clicked, this, [this] { OnBroadcast(); });
    connect(m_selectAll, &QAbstractButton::clicked, this, [this] { OnSelectAll(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { reject(); });
    SetButtonText();
    FillList();
}

CBroadcastDlg::~CBroadcastDlg() {
    // Done while the list still exists; as a child widget it is deleted only later, by the QWidget
    // destructor.
    DetachSkinScrollBars(m_list);
}

void CBroadcastDlg::OnInitDialog() {
    TranslateWindow(this);
    InitSkin(kSkinDefaultColor, true);
    SetButtonText();
}

void CBroadcastDlg::OnSkinSize(int type, int cx, int cy) {
    CSkinDialog::OnSkinSize(type, cx, cy);
    m_list->setGeometry(10, 30, cx - 20, cy - 78);
    // At a width of 380 the buttons start at 110, 200 and 290, leaving gaps and a right margin of
    // 10.
    m_broadcast->setGeometry(cx - 270, cy - 38, 80, 25);
    m_selectAll->setGeometry(cx - 180, cy - 38, 80, 25);
    m_close->setGeometry(cx - 90, cy - 38, 80, 25);
}

void CBroadcastDlg::SetButtonText() {
    const bool running = m_ctx.engine && m_ctx.engine->IsBroadcast();
    m_broadcast->setText(running ? PanelText("Stop") : PanelText("Broadcast"));
}

void CBroadcastDlg::FillList() {
    m_list->setRowCount(0);
    for (int d = 0; d < kMaxDevices; ++d) {
        const DEVICE_INFO& dev = g_DeviceTable[d];
        if (!IsSlotUsed(dev) || dev.CHNM < 1) continue;
        // The device's own channel count is capped at kMaxChannels, the bound used for the channel
        // array.
        for (int c = 0; c < dev.CHNM && c < kMaxChannels; ++c) {
            const int row = m_list->rowCount();
            m_list->insertRow(row);
            auto* tick = new QTableWidgetItem;
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            // Channels already receiving talk start ticked, so a dialog opened during a broadcast
            // shows who hears it.
            tick->setCheckState(dev.channels[c].talkOn == 1 ? Qt::Checked : Qt::Unchecked);
            m_list->setItem(row, 0, tick);
            // The key ties the row to its channel; Rows() decodes it again.
            m_list->SetItemData(row, EncodeChannelKey(d, c));
            m_list->setItem(row, 1, new QTableWidgetItem(RowLabel(dev, c)));
            const BroadcastRow r = RowOf(d, c);
            const std::wstring audio = AudioColumnText(r);
            m_list->setItem(row, 2, new QTableWidgetItem(r.connected ? QString::fromStdWString(audio)
                                                                     : PanelText("Disconnect")));
        }
    }
}

std::vector<BroadcastRow> CBroadcastDlg::Rows() const {
    std::vector<BroadcastRow> rows;
    for (int row = 0; row < m_list->rowCount(); ++row) {
        const auto ref = DecodeChannelKey(m_list->GetItemData(row));
        if (!ref) continue;
        // Connection and codec are read afresh, so a camera lost since the list was filled no
        // longer counts as connected.
        BroadcastRow r = RowOf(ref->device, ref->channel);
        r.ticked = m_list->item(row, 0)->checkState() == Qt::Checked;
        rows.push_back(r);
    }
    return rows;
}

void CBroadcastDlg::OnSelectAll() {
    for (int row = 0; row < m_list->rowCount(); ++row)
        m_list->item(row, 0)->setCheckState(m_selectAllState ? Qt::Unchecked : Qt::Checked);
    // The flag alternates by click and ignores the ticks themselves: the first click ticks every
    // row, the second clears them, whatever was changed by hand in between.
    m_selectAllState = !m_selectAllState;
}

void CBroadcastDlg::OnBroadcast() {
    CChannelManager* engine = m_ctx.engine;
    if (!engine) return;
    if (engine->IsBroadcast()) {
        // Walks the whole device table, not the list, so channels are stopped whether or not they
        // are ticked now. The talks end before the broadcast itself.
        for (int d = 0; d < kMaxDevices; ++d)
            for (int c = 0; c < kMaxChannels; ++c)
                if (g_DeviceTable[d].channels[c].talkOn == 1) engine->StopTalk(EncodeChannelKey(d, c));
        engine->StopBroadcast();
        SetButtonText();
        return;
    }
    const BroadcastPlan plan = planBroadcast(Rows(), engine->GetTalkKey());
    if (plan.refusal) {
        return PanelMessage(m_ctx, QString::fromWCharArray(plan.refusal).toUtf8().constData());
    }
    // A nonzero result ends here, before a talk is opened on any channel.
    if (engine->StartBroadcast(plan.codec) != 0) return;
    // Splits the key into device and channel: 389 gives device 3, channel 5.
    for (int key : plan.keys) engine->OpenTalk(key / 128, key % 128, plan.codec);
    SetButtonText();
}

}  // namespace liveview
