/*
 * Turns the pad, lens, preset and scan controls into PTZ steps and queues them on the ordered
 * sender for one camera channel. Pad and lens buttons post WM_PTZ_BUTTON on press and release to
 * their window, whose event() hands them to OnPtzButton; the other buttons act on clicked. The PTZ
 * and preset panels look up the selected channel at each action, while the control dialog keeps
 * the pair given to SetChannel. The scan speed frame and the scan save are no PTZ steps and run on
 * the dialog's m_work instead.
 */
#include "client/liveview/ptz_panel_dlg.h"

#include <QKeyEvent>
#include <algorithm>
#include <QLabel>
#include <QGroupBox>
#include <QItemSelectionModel>

#include "client/engine/channel_manager.h"
#include "client/liveview/ptz_sender.h"
#include "client/shell/controls/posted_messages.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/controls/skin_slider.h"
#include "client/shell/translate_window.h"

namespace liveview {

// The order is the layout: PtzPad::Place puts entry i in row i / 5 and column i % 5, so moving an
// entry moves its button. kZoomIn is entry 8 and lands in row 1, column 3.
const PadButton kPadButtons[15] = {
    {kUpLeft, 0xBA, "Up-Left"},     {kUp, 0x71, "Up"},         {kUpRight, 0xB5, "Up-Right"},
    {kEnlarge, 0x9E, "Enlarge"},    {kShrink, 0x9D, "Shrink"},  {kLeft, 0x6F, "Left"},
    {kCentre, 0x9F, nullptr},       {kRight, 0x70, "Right"},    {kZoomIn, 0x89, "Zoom In"},
    {kZoomOut, 0x8A, "Zoom Out"},   {kDownLeft, 0xB6, "Down-Left"}, {kDown, 0x6E, "Down"},
    {kDownRight, 0xB7, "Down-Right"}, {kFocusIn, 0xB8, "Focus In"}, {kFocusOut, 0xB9, "Focus Out"},
};

namespace {

// Keys that would close a dialog do nothing in the panels.
bool SwallowKey(QKeyEvent* e) {
    // accept() stops Qt from passing the key on to the parent widget, where a dialog would close
    // on it. Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both
    // are tested.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return true;
    }
    return false;
}

// The type is tested before the static_cast because the cast itself checks nothing. Posted
// messages other than WM_PTZ_BUTTON also give null, so event() leaves them to the base class. The
// pointer is good only while the event is being handled.
const CPostedMessageEvent* PtzMessage(QEvent* e) {
    if (e->type() != CPostedMessageEvent::EventType()) return nullptr;
    auto* m = static_cast<CPostedMessageEvent*>(e);
    return m->message == WM_PTZ_BUTTON ? m : nullptr;
}

void SetupSpeedSlider(CSkinSlider* s, int channelBitmap, int thumbBitmap, int minimum, int maximum, int position) {
    s->SetRange(minimum, maximum);
    s->SetPos(position);
    s->SetChannelBitmaps(g_SkinBitmaps[channelBitmap]);
    s->SetThumbBitmaps(g_SkinBitmaps[thumbBitmap], QImage(), true);
    s->SetDrawFocusRect(false);
}

QLabel* SignLabel(QWidget* parent, const char* text) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setAlignment(Qt::AlignCenter);
    l->resize(15, 15);
    return l;
}

// With NoFocus neither a click nor Tab moves the keyboard focus to the button.
void Swallow(QWidget* w) {
    w->setFocusPolicy(Qt::NoFocus);
}

}  // namespace

// Must run before Place, which finds the buttons by id with operator[]: a missing id would insert
// a null pointer there and the layout would use it.
void PtzPad::Create(QWidget* owner, QWidget* parent) {
    for (const PadButton& b : kPadButtons) {
        CSkinButton* button = MakeSkinButton(parent, b.id, b.skin, b.tooltip);
        button->resize(35, 35);
        // The centre gets no notify target since it has no press and release pair: each window
        // connects its clicked signal to OnClick, and ReleaseSteps has nothing for it.
        if (b.id != kCentre) button->SetNotifyTarget(owner, WM_PTZ_BUTTON);
        Swallow(button);
        buttons[b.id] = button;
    }
    speed = new CSkinSlider(parent);
    speed->setObjectName("1310");
    SetupSpeedSlider(speed, 23, 25, kPtzSpeedMin, kPtzSpeedMax, kPtzSpeedDefault);
    speed->SetTooltipText(PanelText("PTZ Speed"));
    speed->resize(150, 10);
    minus = SignLabel(parent, "-");
    plus = SignLabel(parent, "+");
}

void PtzPad::Place(int x, int y) {
    for (int i = 0; i < 15; ++i) {
        const int row = i / 5, col = i % 5;
        // Columns 0 to 2 start at x, x + 34 and x + 68, columns 3 and 4 at x + 112 and x + 146.
        // The 34-pixel step is one less than the button size, so neighbours share a one-pixel
        // edge.
        const int bx = col < 3 ? x + 34 * col : x + 112 + 34 * (col - 3);
        buttons[kPadButtons[i].id]->setGeometry(bx, y + 34 * row, 35, 35);
    }
}

// --- PTZ panel ---

CPtzPanelDlg::CPtzPanelDlg(const PanelContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("298");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, fromColorRef(g_SkinDialogColor));
    pal.setColor(QPalette::WindowText, fromColorRef(g_SkinTextColor));
    setPalette(pal);
    m_pad.Create(this, this);
    connect(m_pad.buttons[kCentre], &QAbstractButton::clicked, this, [this] { OnClick(kCentre); });
    static const PadButton kClicks[] = {
        {kLightOn, 0x9B, "Light On"},
        {kLightOff, 0xC9, "Light Off"},
        {kWiperOn, 0x9C, "Wiper On"},
        {kWiperOff, 0xC8, "Wiper Off"},
        {kCruiseStart, 0xCA, "Start the automatic cruise"},
        {kCruiseStop, 0xCB, "Stop the automatic cruise"},
        {kScanRange, 0xD3, "Horizontal scan range"},
        {1062, 0xD0, "PTZ control panel"},
    };
    for (const PadButton& b : kClicks) {
        CSkinButton* button = MakeSkinButton(this, b.id, b.skin, b.tooltip);
        button->resize(30, 30);
        Swallow(button);
        m_clicks[b.id] = button;
        connect(button, &QAbstractButton::clicked, this, [this, id = b.id] { OnClick(id); });
    }
    // Comes last because resizeEvent places the pad and click buttons, which must exist by then.
    resize(240, 195);
}

// Uses find() so that asking for an unknown id returns null and adds no empty entry to the maps.
CSkinButton* CPtzPanelDlg::Button(int id) const {
    if (auto it = m_pad.buttons.find(id); it != m_pad.buttons.end()) return it->second;
    if (auto it = m_clicks.find(id); it != m_clicks.end()) return it->second;
    return nullptr;
}

bool CPtzPanelDlg::event(QEvent* e) {
    if (const CPostedMessageEvent* m = PtzMessage(e)) {
        OnPtzButton(unsigned(m->wParam), int(m->lParam));
        return true;
    }
    return QWidget::event(e);
}

// The slider is read at the press, so moving it while the button is held does not change steps
// already queued. Ids without steps return before the rights check. Press and release have
// separate checks, and a release sends only the stop.
void CPtzPanelDlg::OnPtzButton(unsigned action, int id) {
    if ((action != WM_LBUTTONDOWN && action != WM_LBUTTONUP) || !m_ctx.ptz) return;
    const PtzSteps steps = action == WM_LBUTTONDOWN ? PressSteps(id, m_pad.speed->GetPos()) : ReleaseSteps(id);
    if (steps.empty() || !(action == WM_LBUTTONDOWN ? PressAllowed(m_ctx) : ReleaseAllowed(m_ctx))) return;
    if (const auto target = SelectedChannel(m_ctx)) m_ctx.ptz->Queue(target->device, target->channel, steps);
}

void CPtzPanelDlg::OnClick(int id) {
    if (!CheckLiveRight(m_ctx)) return;
    const auto target = SelectedChannel(m_ctx);
    if (!target) return;
    // Ids are read per window: 1062 opens the control dialog here, but in that dialog the same
    // number starts the scan. This path needs a selected channel but no sender.
    if (id == 1062) {
        emit openControl(target->device, target->channel);
        return;
    }
    // Read from the table at each click, so a start preset saved in the control dialog counts from
    // the next click on.
    const int scanStart = g_DeviceTable[target->device].channels[target->channel].SCANS;
    if (m_ctx.ptz) m_ctx.ptz->Queue(target->device, target->channel, ClickSteps(id, m_pad.speed->GetPos(), scanStart));
}

// The stop joins the end of the same queue as the moves, so it cannot overtake a press that is
// still waiting to go out.
void CPtzPanelDlg::StopSelected() {
    const auto target = SelectedChannel(m_ctx);
    if (target && m_ctx.ptz) m_ctx.ptz->Queue(target->device, target->channel, {{PTZ_STOP, 0}});
}

// Centres a block of about 182 by 180 pixels. At 240 by 195, x0 is 29, y0 is 7, xs is 45 and xm is
// 120, so the bottom row of six runs from x 30 to 210. Each id placed here must also be in
// kClicks, because operator[] yields a null pointer for a missing one.
void CPtzPanelDlg::resizeEvent(QResizeEvent*) {
    const int cx = width(), cy = height();
    const int x0 = (cx - 182) / 2, y0 = (cy - 180) / 2, xs = (cx - 150) / 2, xm = cx / 2;
    m_pad.Place(x0, y0);
    m_pad.minus->move(xs - 15, y0 + 104);
    m_pad.plus->move(xs + 150, y0 + 104);
    m_pad.speed->setGeometry(xs, y0 + 107, 150, 10);
    m_clicks[kScanRange]->setGeometry(xm - 30, y0 + 122, 30, 30);
    m_clicks[1062]->setGeometry(xm, y0 + 122, 30, 30);
    const int row[6] = {kLightOn, kLightOff, kWiperOn, kWiperOff, kCruiseStart, kCruiseStop};
    for (int i = 0; i < 6; ++i) m_clicks[row[i]]->setGeometry(xm - 90 + 30 * i, y0 + 151, 30, 30);
}

void CPtzPanelDlg::keyPressEvent(QKeyEvent* e) {
    if (!SwallowKey(e)) QWidget::keyPressEvent(e);
}

// --- preset panel ---

CPresetPanelDlg::CPresetPanelDlg(const PanelContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("299");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, fromColorRef(g_SkinDialogColor));
    setPalette(pal);
    m_list = new CSkinListCtrl(this);
    m_list->setObjectName("1000");
    AttachSkinScrollBars(m_list, g_SkinBitmaps[1]);
    m_list->setShowGrid(true);
    m_list->horizontalHeader()->setSectionsMovable(true);
    QPalette lp = m_list->palette();
    lp.setColor(QPalette::Base, fromColorRef(g_SkinControlColor));
    lp.setColor(QPalette::Text, Qt::white);
    m_list->setPalette(lp);
    // The column count has to be set before the labels, as QTableWidget applies labels only to
    // columns that exist; the rows are likewise created before their items.
    m_list->setColumnCount(2);
    m_list->setHorizontalHeaderLabels({PanelText("NO."), PanelText("Preset") + PanelText("Name")});
    m_list->setColumnWidth(0, 45);
    m_list->setColumnWidth(1, 155);
    m_list->setRowCount(256);
    const QString preset = PanelText("Preset");
    // Row i stands for preset index i, and OnPreset relies on that: it passes the row number on
    // without reading the text. The table takes ownership of the items.
    for (int i = 0; i < 256; ++i) {
        const QString number = QString::fromStdWString(PresetNumber(i));
        auto* no = new QTableWidgetItem(number);
        no->setTextAlignment(Qt::AlignCenter);
        m_list->setItem(i, 0, no);
        auto* name = new QTableWidgetItem(preset + number);
        name->setTextAlignment(Qt::AlignCenter);
        m_list->setItem(i, 1, name);
    }
    const QImage& face = g_SkinBitmaps[5];
    m_goto = MakeTextButton(this, 1027, face, PanelText("Goto"));
    m_set = MakeTextButton(this, 1026, face, PanelText("Set"));
    m_del = MakeTextButton(this, 1057, face, PanelText("Del"));
    for (CSkinButton* b : {m_goto, m_set, m_del}) {
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QAbstractButton::clicked, this, [this, b] { OnPreset(ControlId(b)); });
    }
    // The clicked cell is ignored; OnPreset works from the list's selection, as it does for the
    // Goto button.
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnPreset(1027); });
    resize(240, 195);
}

void CPresetPanelDlg::OnPreset(int id) {
    // The selection mark: the selected row, -1 when none (the current cell alone is no selection).
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // selectedRows() reports only rows selected across all columns, and the first one counts if
    // there are several.
    const int mark = rows.isEmpty() ? -1 : rows.first().row();
    // Any id other than 1027 and 1026 ends up as Clear, so callers must pass only the three button
    // ids.
    const PresetAction action = id == 1027 ? PresetAction::Goto : id == 1026 ? PresetAction::Set : PresetAction::Clear;
    const auto step = PresetStep(action, mark);
    // Without a selected row mark is -1, PresetStep gives nothing, and the rights check is not
    // reached.
    if (!step || !CheckLiveRight(m_ctx)) return;
    const auto target = SelectedChannel(m_ctx);
    if (target && m_ctx.ptz) m_ctx.ptz->Queue(target->device, target->channel, {*step});
}

// The buttons keep to the bottom right, 60 wide with 2-pixel gaps. At 240 by 195 they start at x
// 54, 116 and 178 and y 168, just below the list's 166 pixels.
void CPresetPanelDlg::resizeEvent(QResizeEvent*) {
    const int cx = width(), cy = height();
    m_list->setGeometry(0, 0, cx, cy - 29);
    m_del->setGeometry(cx - 62, cy - 27, 60, 25);
    m_set->setGeometry(cx - 124, cy - 27, 60, 25);
    m_goto->setGeometry(cx - 186, cy - 27, 60, 25);
}

void CPresetPanelDlg::keyPressEvent(QKeyEvent* e) {
    if (!SwallowKey(e)) QWidget::keyPressEvent(e);
}

// --- PTZ control dialog ---

CPtzControlDlg::CPtzControlDlg(const PanelContext& ctx, QWidget* parent) : CSkinDialog(parent), m_ctx(ctx) {
    setObjectName("351");
    resize(480, 300);
    auto* caption = new QLabel(PanelText("PTZ control panel"), this);
    caption->setObjectName("1286");
    caption->setGeometry(12, 4, 300, 18);
    m_pad.Create(this, this);
    // Positions in this dialog are fixed. The pad's last row spans y 118 to 153, which leaves room
    // for the slider at 165.
    m_pad.Place(50, 50);
    m_pad.minus->move(50, 162);
    m_pad.plus->move(215, 162);
    m_pad.speed->setGeometry(65, 165, 150, 10);
    connect(m_pad.buttons[kCentre], &QAbstractButton::clicked, this, [this] { OnClick(kCentre); });
    auto* preset = new CSkinComboBox(this);
    preset->setObjectName("1024");
    preset->setGeometry(90, 186, 80, 20);
    m_combos[1024] = preset;
    auto* setButton = MakeSkinButton(this, 1400, 0xCF, "Setting preset position");
    setButton->setGeometry(178, 181, 30, 30);
    auto* jump = MakeSkinButton(this, 1027, 0xCE, "Jump preset");
    jump->setGeometry(210, 181, 30, 30);

    auto* box = new QGroupBox(PanelText("Horizontal range scan settings"), this);
    box->setObjectName("1430");
    box->setGeometry(255, 32, 215, 210);
    const struct {
        int combo, button, skin;
        const char* label;
        const char* tip;
    } rows[3] = {{1426, 1060, 0xD1, "Left margin", "Set the left margin range scan"},
                 {1427, 1061, 0xD2, "Right margin", "Set the right margin range scan"},
                 {1428, 1062, 0xD3, "Start preset", "Horizontal scan range start"}};
    for (int i = 0; i < 3; ++i) {
        const int y = 72 + 36 * i;
        auto* label = new QLabel(PanelText(rows[i].label), this);
        label->setGeometry(265, y - 17, 110, 16);
        auto* combo = new CSkinComboBox(this);
        combo->setObjectName(QString::number(rows[i].combo));
        combo->setGeometry(265, y + 1, 80, 20);
        m_combos[rows[i].combo] = combo;
        auto* go = MakeSkinButton(this, rows[i].button, rows[i].skin, rows[i].tip);
        go->setGeometry(360, y - 4, 30, 30);
        // The id is captured by value because rows is a local array that is gone when the
        // constructor returns.
        connect(go, &QAbstractButton::clicked, this, [this, id = rows[i].button] { OnClick(id); });
    }
    m_scanSpeed = new CSkinSlider(this);
    m_scanSpeed->setObjectName("1312");
    SetupSpeedSlider(m_scanSpeed, 23, 25, 0, 30, 15);
    m_scanSpeed->setGeometry(280, 214, 120, 10);
    auto* speedButton = MakeTextButton(this, 1429, g_SkinBitmaps[5], PanelText("Speed"));
    speedButton->setGeometry(410, 207, 50, 25);
    auto* save = MakeTextButton(this, 1026, g_SkinBitmaps[4], PanelText("Save"));
    save->setGeometry(265, 176, 80, 25);
    auto* ok = MakeTextButton(this, 1, g_SkinBitmaps[4], PanelText("OK"));
    ok->setGeometry(290, 260, 80, 25);
    auto* cancel = MakeTextButton(this, 1021, g_SkinBitmaps[4], PanelText("Cancel"));
    cancel->setGeometry(380, 260, 80, 25);
    connect(setButton, &QAbstractButton::clicked, this, [this] { OnClick(1400); });
    connect(jump, &QAbstractButton::clicked, this, [this] { OnClick(1027); });
    connect(speedButton, &QAbstractButton::clicked, this, [this] { OnScanSpeed(); });
    connect(save, &QAbstractButton::clicked, this, [this] { OnSave(); });
    // OK and Cancel only close the dialog; the scan presets are written by Save alone.
    connect(ok, &QAbstractButton::clicked, this, [this] { accept(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
    for (auto& [id, combo] : m_combos) {
        // Each combo's index equals the preset index, so currentIndex() can be sent or stored
        // directly: "005" is index 4.
        for (int i = 0; i < 256; ++i) combo->addItem(QString::fromStdWString(PresetNumber(i)));
        combo->setCurrentIndex(0);
    }
}

// For an invalid pair the combos keep their selection, and the handlers then do nothing because
// HasChannel() fails. Stored values are clamped to the 256 entries, so -1 shows "001" and 300
// shows "256".
void CPtzControlDlg::SetChannel(int device, int channel) {
    m_device = device;
    m_channel = channel;
    if (!HasChannel()) return;
    const CHANNEL_INFO& c = g_DeviceTable[device].channels[channel];
    m_combos[1426]->setCurrentIndex(std::clamp(c.SCANL, 0, 255));
    m_combos[1427]->setCurrentIndex(std::clamp(c.SCANR, 0, 255));
    m_combos[1428]->setCurrentIndex(std::clamp(c.SCANS, 0, 255));
}

CSkinComboBox* CPtzControlDlg::Combo(int id) const {
    auto it = m_combos.find(id);
    return it == m_combos.end() ? nullptr : it->second;
}

void CPtzControlDlg::OnInitDialog() {
    TranslateWindow(this);
    InitSkin(kSkinDefaultColor, true);
}

bool CPtzControlDlg::event(QEvent* e) {
    if (const CPostedMessageEvent* m = PtzMessage(e)) {
        OnPtzButton(unsigned(m->wParam), int(m->lParam));
        return true;
    }
    return CSkinDialog::event(e);
}

void CPtzControlDlg::Queue(const PtzStep& step) {
    if (m_ctx.ptz && HasChannel()) m_ctx.ptz->Queue(m_device, m_channel, {step});
}

// Works like the panel's handler but aims at the channel from SetChannel, so a press and its
// release reach the same camera even if the page's selection changes in between.
void CPtzControlDlg::OnPtzButton(unsigned action, int id) {
    if ((action != WM_LBUTTONDOWN && action != WM_LBUTTONUP) || !m_ctx.ptz || !HasChannel()) return;
    const PtzSteps steps = action == WM_LBUTTONDOWN ? PressSteps(id, m_pad.speed->GetPos()) : ReleaseSteps(id);
    if (steps.empty() || !(action == WM_LBUTTONDOWN ? PressAllowed(m_ctx) : ReleaseAllowed(m_ctx))) return;
    m_ctx.ptz->Queue(m_device, m_channel, steps);
}

void CPtzControlDlg::OnClick(int id) {
    if (!HasChannel() || !m_ctx.ptz) return;
    const CHANNEL_INFO& c = g_DeviceTable[m_device].channels[m_channel];
    const int speed = m_pad.speed->GetPos();
    switch (id) {
        case kCentre: Queue({PTZ_STOP, 0}); break;
        case 1400: Queue({PTZ_PRESET_SET, m_combos[1024]->currentIndex()}); break;
        case 1027: Queue({PTZ_PRESET_GOTO, m_combos[1024]->currentIndex()}); break;
        // The margin buttons and the scan start use the presets stored in the table, not the combo
        // selections. A changed combo has an effect here only after a successful Save.
        case 1060: Queue({PTZ_PRESET_GOTO, c.SCANL}); break;
        case 1061: Queue({PTZ_PRESET_GOTO, c.SCANR}); break;
        case 1062: m_ctx.ptz->Queue(m_device, m_channel, ClickSteps(kScanRange, speed, c.SCANS)); break;
        default: break;
    }
}

// The frame goes through m_work rather than the PTZ sender, so it has no fixed order relative to
// queued PTZ steps. The lambda holds its own copy of the bytes and does not touch the dialog.
void CPtzControlDlg::OnScanSpeed() {
    if (!HasChannel() || !m_ctx.engine) return;
    const std::string frame = ScanSpeedFrame(m_scanSpeed->GetPos());
    CChannelManager* engine = m_ctx.engine;
    m_work.RunToEnd<int>(
        [engine, device = m_device, channel = m_channel, frame] {
            return engine->SendTransparentData(device, channel, frame.data(), int(frame.size()));
        },
        [](int) {});  // the result is not shown
}

void CPtzControlDlg::OnSave() {
    if (!HasChannel() || !m_ctx.engine) return;
    // ScanFromCombos takes start, left, right, which is not the order of the combos on screen.
    const ScanPresets s = ScanFromCombos(m_combos[1428]->currentIndex(), m_combos[1426]->currentIndex(),
                                         m_combos[1427]->currentIndex());
    CChannelManager* engine = m_ctx.engine;
    const int device = m_device, channel = m_channel;
    const int id = g_DeviceTable[device].channels[channel].ID;
    // The row on the worker; the channel's record in memory on the UI thread, while it is still that row.
    m_work.RunToEnd<int>([engine, id, s] { return engine->WriteChannelScan(id, s.SCANS, s.SCANL, s.SCANR); },
                         [device, channel, id, s](int rc) {
                             CHANNEL_INFO& c = g_DeviceTable[device].channels[channel];
                             // The table slot may hold another channel by the time the write ends,
                             // so the ID taken at the click is compared first. A failed write
                             // leaves the old presets in memory, matching the database.
                             if (rc != 0 || c.ID != id) return;
                             c.SCANS = s.SCANS;
                             c.SCANL = s.SCANL;
                             c.SCANR = s.SCANR;
                         });
}

}  // namespace liveview
