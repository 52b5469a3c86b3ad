/*
 * Turns slider releases and the Default button into camera writes for one pane's channel. SetPane
 * loads that channel's stored block into the pending block and the sliders; OnSliderMoved changes
 * one field of the pending block and queues all four values, while OnDefault queues a reset
 * followed by a read-back. The queued lambdas use only the engine and their captures; the result
 * lambdas update the device table, the pending block and the sliders. Numbers from NewAction let a
 * result tell whether it is still the channel's latest.
 */
#include "client/liveview/colour_panel_dlg.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include "client/engine/channel_manager.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_slider.h"

namespace liveview {

namespace {

// Indexes the table unchecked, so r must come from DecodeChannelKey. The order brightness,
// saturation, contrast, hue is the one Store and the camera calls also use.
ImageValues StoredValues(const ChannelRef& r) {
    const int* v = g_DeviceTable[r.device].channels[r.channel].image;
    return {v[0], v[1], v[2], v[3]};
}

void Store(const ChannelRef& r, const ImageValues& v) {
    int* image = g_DeviceTable[r.device].channels[r.channel].image;
    image[0] = v.brightness;
    image[1] = v.saturation;
    image[2] = v.contrast;
    image[3] = v.hue;
}

}  // namespace

CColorPanelDlg::CColorPanelDlg(const PanelContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("301");
    static const char* kTips[4] = {"Brightness", "Saturation", "Contrast", "Hue"};
    for (int i = 0; i < 4; ++i) {
        auto* icon = new CSkinButton(this);
        icon->setObjectName(QString::number(1284 + i));
        if (!g_SkinBitmaps[18 + i].isNull()) icon->SetBitmap(g_SkinBitmaps[18 + i]);
        icon->SetTooltipText(PanelText(kTips[i]));
        icon->setFocusPolicy(Qt::NoFocus);
        m_icons[i] = icon;
        auto* slider = new CSkinSlider(this);
        // OnSliderMoved, ShowPositions and WithSlider rely on these numbers: 1308 plus the field's
        // index in block order.
        slider->setObjectName(QString::number(1308 + i));
        slider->SetRange(0, 255);
        slider->SetChannelBitmaps(g_SkinBitmaps[23]);
        slider->SetThumbBitmaps(g_SkinBitmaps[25], QImage(), true);
        slider->SetDrawFocusRect(false);
        connect(slider, &CSkinSlider::WM_SLIDER_MOVED, this, &CColorPanelDlg::OnSliderMoved);
        m_sliders[i] = slider;
    }
    m_default = MakeTextButton(this, 1117, g_SkinBitmaps[17], PanelText("Default"));
    m_default->setFocusPolicy(Qt::NoFocus);
    connect(m_default, &QAbstractButton::clicked, this, [this] { OnDefault(); });
    resize(240, 195);
}

// m_work is the last member declared, so it is destroyed before the pending block and action map
// its result lambdas use, and before QWidget deletes the sliders.
CColorPanelDlg::~CColorPanelDlg() = default;

std::optional<ChannelRef> CColorPanelDlg::PaneChannel() const {
    if (!m_ctx.engine || m_pane < 0 || m_pane >= kDisplaySlots) return std::nullopt;
    return DecodeChannelKey(m_ctx.engine->GetSlotChannel(m_pane));
}

void CColorPanelDlg::ShowValues(const ImageValues& v, const ColourRanges& r) {
    // Ranges go first because SetPos clamps: a brightness of 200 set under an old maximum of 4
    // would end at 4.
    m_sliders[0]->SetRange(0, r.brightnessMax);
    m_sliders[1]->SetRange(0, r.saturationMax);
    m_sliders[2]->SetRange(0, r.contrastMax);
    m_sliders[3]->EnableSlider(r.hueEnabled);
    const ImageValues shown = ClampToRanges(v, r);
    m_sliders[0]->SetPos(shown.brightness);
    m_sliders[1]->SetPos(shown.saturation);
    m_sliders[2]->SetPos(shown.contrast);
    m_sliders[3]->SetPos(shown.hue);
}

void CColorPanelDlg::SetPane(int pane) {
    if (!m_ctx.engine || pane < 0 || pane >= kDisplaySlots) return;
    const int key = m_ctx.engine->GetSlotChannel(pane);
    if (key == -1) {
        // An empty pane gets full ranges and zero positions; the pending block can stay as it is,
        // since OnSliderMoved stops when PaneChannel finds no channel.
        for (int i = 0; i < 3; ++i) m_sliders[i]->SetRange(0, 255);
        for (CSkinSlider* s : m_sliders) s->SetPos(0);
        m_pane = pane;
        return;
    }
    const auto ref = DecodeChannelKey(key);
    if (!ref) return;
    const CHANNEL_INFO& ch = g_DeviceTable[ref->device].channels[ref->channel];
    // Kept unclamped: a stored brightness of 128 shows as 4 on an S6 model, but the pending block
    // still holds 128.
    m_pending = StoredValues(*ref);
    m_pendingFor = ref;
    ShowValues(m_pending, colourRanges(ch.deviceText));
    m_pane = pane;
}

void CColorPanelDlg::ShowPositions(const ImageValues& v, int keep) {
    const int values[4] = {v.brightness, v.saturation, v.contrast, v.hue};
    for (int i = 0; i < 4; ++i)
        if (1308 + i != keep) m_sliders[i]->SetPos(values[i]);  // the slider clamps to its range
}

unsigned CColorPanelDlg::NewAction(const ChannelRef& r) {
    // One counter serves all channels: a Default numbered 5 followed by a release numbered 6 on
    // the same channel leaves 6 here, so IsLastAction(r, 5) turns false.
    m_lastAction[r.device * 128 + r.channel] = ++m_actions;
    return m_actions;
}

bool CColorPanelDlg::IsLastAction(const ChannelRef& r, unsigned action) const {
    const auto it = m_lastAction.find(r.device * 128 + r.channel);
    return it != m_lastAction.end() && it->second == action;
}

void CColorPanelDlg::OnSliderMoved(int id, int position) {
    if (id < 1308 || id > 1311 || !CheckLiveRight(m_ctx)) return;
    const auto ref = PaneChannel();
    if (!ref || g_DeviceTable[ref->device].channels[ref->channel].mainConnection == 0) return;
    if (m_pendingFor != ref) {  // the pane shows another channel since it was selected
        m_pending = StoredValues(*ref);
        m_pendingFor = ref;
    }
    // A refused set keeps the stored block, and the slider (with the pending block) keeps the value.
    const ImageValues block = m_pending = WithSlider(m_pending, id, position);
    const unsigned action = NewAction(*ref);
    CChannelManager* engine = m_ctx.engine;
    // The worker gets copies of the channel and block, so a later release or pane change cannot
    // alter a write already queued.
    m_work.Run<int>(
        [engine, r = *ref, block] {
            const int b[4] = {block.brightness, block.saturation, block.contrast, block.hue};
            return engine->SetDeviceConfig(r.device, r.channel, kCfgImageBlock, b, sizeof b);
        },
        [this, r = *ref, block, id, action](int result) {
            // Both branches go by r, not the current pane, which may have changed while the camera
            // answered.
            if (result == 0) {
                Store(r, block);
            } else if (m_pendingFor == r) {
                m_pending = StoredValues(r);  // the next write starts from what the camera took
                // The other sliders show it too: a "Default" this release overtook may have changed it.
                if (IsLastAction(r, action) && PaneChannel() == std::optional<ChannelRef>(r))
                    ShowPositions(m_pending, id);
            }
            emit configApplied(result);
        });
}

void CColorPanelDlg::OnDefault() {
    if (!CheckLiveRight(m_ctx)) return;
    const auto ref = PaneChannel();
    if (!ref) return;
    const unsigned action = NewAction(*ref);
    CChannelManager* engine = m_ctx.engine;
    // Run hands back only an int; this shared block carries the values read on the worker to the
    // result lambda.
    auto values = std::make_shared<ImageValues>();
    m_work.Run<int>(
        [engine, r = *ref, values] {
            const int reset[4] = {-1, 0, 0, 0};
            int back[4] = {0, 0, 0, 0};
            int result = engine->SetDeviceConfig(r.device, r.channel, kCfgImageBlock, reset, sizeof reset);
            // The read-back runs only after a successful reset; if either call fails, result is
            // non-zero and the values in back are not stored.
            if (result == 0)
                result = engine->GetDeviceConfig(r.device, r.channel, kCfgImageBlock, back, sizeof back);
            *values = {back[0], back[1], back[2], back[3]};
            return result;
        },
        [this, r = *ref, values, action](int result) {
            if (result == 0) {
                Store(r, *values);  // what the camera holds now; a later release's write follows it
                // A slider released since then wins: its write carries the values the sliders show.
                if (IsLastAction(r, action)) {
                    if (m_pendingFor == r) m_pending = *values;
                    // Positions only, the ranges stay; and only while the pane still shows that channel.
                    if (PaneChannel() == std::optional<ChannelRef>(r)) ShowPositions(*values);
                }
            }
            emit configApplied(result);
        });
}

void CColorPanelDlg::FlushForTest() {
    m_work.FlushForTest();
}

void CColorPanelDlg::resizeEvent(QResizeEvent*) {
    const int cx = width(), cy = height();
    // Rows are 30 apart; sliders start 4 lower than icons to centre 10 pixels against 17. At width
    // 240 a slider is 155 wide, leaving 25 at the right.
    for (int i = 0; i < 4; ++i) {
        m_icons[i]->setGeometry(25, 25 + 30 * i, 17, 17);
        m_sliders[i]->setGeometry(60, 29 + 30 * i, cx - 85, 10);
    }
    m_default->setGeometry((cx - 180) / 2, cy - 45, 180, 25);
}

void CColorPanelDlg::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_ctx.selectedPane) SetPane(m_ctx.selectedPane());
}

void CColorPanelDlg::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), fromColorRef(g_SkinDialogColor));
}

void CColorPanelDlg::keyPressEvent(QKeyEvent* e) {
    // Accepting these keys keeps them from reaching the parent widget; other keys take QWidget's
    // normal path.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return e->accept();
    QWidget::keyPressEvent(e);
}

}  // namespace liveview
