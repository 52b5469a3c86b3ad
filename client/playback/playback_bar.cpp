/*
 * Builds the playback control bar and ties its controls to the page that owns it. User actions go
 * to m_owner, which does the work; the page reports state back through the Set methods, which only
 * change what the bar shows. Controls are also kept in m_controls by id, and Place, SetFileMode
 * and Control find them there. File mode and time mode share the right-hand part of the bar, each
 * showing its own controls.
 */
#include "client/playback/playback_bar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimeEdit>

#include "client/playback/playback_bar_model.h"
#include "client/playback/playback_texts.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_slider.h"

namespace {
// Shared skin bitmaps of the bar: background, slider channel, its played part, thumb.
constexpr int kBackground = 26, kChannel = 23, kPlayed = 24, kThumb = 25;
}  // namespace

// Creates a button and registers it under its id; it gets a position only when Place runs. A null
// tip leaves the button without tooltip text.
CSkinButton* CPlaybackBarDlg::AddButton(int id, int skinId, const char* tip, bool check) {
    auto* b = new CSkinButton(this, check ? CSkinButton::kCheckBox : CSkinButton::kPushButton);
    b->setObjectName(QString::number(id));
    // The bar's own pictures; a button whose picture does not load stays a plain button.
    const QImage image = LoadSkinBitmap(skinId);
    if (!image.isNull()) b->SetBitmap(image);
    if (tip) b->SetTooltipText(PbText(tip));
    m_controls[id] = b;
    return b;
}

CPlaybackBarDlg::CPlaybackBarDlg(IPlaybackBarOwner* owner, QWidget* parent)
    : QWidget(parent), m_owner(owner) {
    m_play = AddButton(kBarPlay, 153, "Play", true);
    CSkinButton* stop = AddButton(kBarStop, 154, "Stop", false);
    CSkinButton* frame = AddButton(kBarFrame, 187, "Frame", false);
    CSkinButton* photo = AddButton(kBarPhoto, 119, "Photo", false);
    m_zoom = AddButton(kBarZoom, 160, "E-Enlarge", true);
    CSkinButton* full = AddButton(kBarFullScreen, 115, "Full Screen", false);
    m_mute = AddButton(kBarMute, 177, nullptr, true);
    CSkinButton* go = AddButton(kBarGoto, 116, "Jump", false);
    CSkinButton* barSwitch = AddButton(kBarTimeBarSwitch, 135, nullptr, true);

    m_speed = new CSkinComboBox(this);
    m_speed->setObjectName(QString::number(kBarSpeed));
    // Entries are added in index order because the index itself is what RateFromSpeedEntry and
    // SpeedEntryFromRate work with.
    for (int i = 0; i < kSpeedEntries; ++i)
        m_speed->addItem(i == kNormalSpeedEntry ? PbText("Normal") : QString(SpeedEntryText(i)));
    m_speed->setCurrentIndex(kNormalSpeedEntry);
    m_controls[kBarSpeed] = m_speed;

    m_volume = new CSkinSlider(this);
    m_position = new CSkinSlider(this);
    m_volume->setObjectName(QString::number(kBarVolume));
    m_position->setObjectName(QString::number(kBarPosition));
    m_volume->SetChannelBitmaps(g_SkinBitmaps[kChannel]);
    m_position->SetChannelBitmaps(g_SkinBitmaps[kChannel], g_SkinBitmaps[kPlayed]);
    // Both sliders run from 0 to 100, so the position slider's value can go to SeekSelectedPercent
    // unchanged.
    for (CSkinSlider* s : {m_volume, m_position}) {
        s->SetRange(0, 100);
        s->SetThumbBitmaps(g_SkinBitmaps[kThumb], QImage(), true);
        s->SetDrawFocusRect(false);
    }
    m_controls[kBarVolume] = m_volume;
    m_controls[kBarPosition] = m_position;

    m_timeText = new QLabel("0:00:00/0:00:00", this);
    m_timeText->setObjectName(QString::number(kBarTimeText));
    m_timeText->setStyleSheet("color: white");
    QFont small = m_timeText->font();
    small.setPixelSize(11);  // "0:00:00/0:00:00" in its 80 pixels
    m_timeText->setFont(small);
    m_controls[kBarTimeText] = m_timeText;
    m_timePicker = new QTimeEdit(this);
    m_timePicker->setObjectName(QString::number(kBarTimePicker));
    m_timePicker->setDisplayFormat("HH:mm:ss");
    m_controls[kBarTimePicker] = m_timePicker;

    m_mute->setChecked(true);
    m_zoom->setChecked(false);

    // Qt emits clicked for clicks but not for setChecked, so the Set methods can update the
    // buttons without calling the owner back.
    connect(m_play, &QAbstractButton::clicked, this, [this] { m_owner->TogglePlayPause(); });
    connect(stop, &QAbstractButton::clicked, this, [this] { m_owner->StopSelectedPane(); });
    connect(frame, &QAbstractButton::clicked, this, [this] { m_owner->StepSelectedPane(); });
    connect(photo, &QAbstractButton::clicked, this, [this] { m_owner->TakeSnapshot(); });
    // The button has already flipped when this runs; if the owner refuses the change, it is put
    // back to muted.
    connect(m_mute, &QAbstractButton::clicked, this, [this](bool checked) {
        if (!m_owner->SetMute(checked)) m_mute->setChecked(true);
    });
    // The activated signal comes only from a user's choice, so SetSpeedFromRate does not set the
    // speed again.
    connect(m_speed, &QComboBox::activated, this,
            [this](int entry) { m_owner->SetSpeed(RateFromSpeedEntry(entry)); });
    connect(go, &QAbstractButton::clicked, this, [this] {
        const QTime t = m_timePicker->time();
        // The owner gets seconds since midnight: 01:02:03 becomes 3600 + 120 + 3 = 3723.
        m_owner->GotoTime(t.hour() * 3600 + t.minute() * 60 + t.second());
    });
    connect(m_volume, &CSkinSlider::WM_SLIDER_MOVED, this, [this](int, int pos) { m_owner->SetVolume(pos); });
    // Tells the owner that a drag is under way; the handler below ends it.
    connect(m_position, &CSkinSlider::WM_SLIDER_MOVING, this,
            [this](int, int) { m_owner->SetPositionDrag(true); });
    connect(m_position, &CSkinSlider::WM_SLIDER_MOVED, this, [this](int, int pos) {
        // The seek comes first, so the owner still has the drag flag set while it seeks.
        m_owner->SeekSelectedPercent(pos);
        m_owner->SetPositionDrag(false);
    });
    // The owner decides the zoom state, and the button shows what it returns rather than its own
    // flip.
    connect(m_zoom, &QAbstractButton::clicked, this,
            [this] { m_zoom->setChecked(m_owner->ToggleZoomMode()); });
    connect(full, &QAbstractButton::clicked, this, [this] { m_owner->ToggleFullScreen(); });
    connect(barSwitch, &QAbstractButton::clicked, this, [this] { m_owner->ToggleTimeBar(); });
    // Starts in time mode. This has to follow the creation of the controls, because SetFileMode
    // uses their pointers without a check.
    SetFileMode(false);
}

// Returns null for an id that was never registered.
QWidget* CPlaybackBarDlg::Control(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QString CPlaybackBarDlg::TimeText() const {
    return m_timeText->text();
}

// The two groups overlap on the bar, so one has to be hidden whenever the other is shown.
void CPlaybackBarDlg::SetFileMode(bool fileMode) {
    m_fileMode = fileMode;
    m_position->setVisible(fileMode);
    m_timeText->setVisible(fileMode);
    for (int id : {kBarTimePicker, kBarGoto, kBarTimeBarSwitch}) m_controls[id]->setVisible(!fileMode);
}

void CPlaybackBarDlg::SetPlayCheck(bool on) {
    m_play->setChecked(on);
}
void CPlaybackBarDlg::SetZoomCheck(bool on) {
    m_zoom->setChecked(on);
}
void CPlaybackBarDlg::SetSpeedFromRate(int rate) {
    m_speed->setCurrentIndex(SpeedEntryFromRate(rate));
}

void CPlaybackBarDlg::SetSoundState(bool muted, int volume) {
    m_mute->setChecked(muted);
    m_volume->SetPos(VolumeSliderValue(volume));
}

// The text and the slider are both derived from the same pair, so they stay in step.
void CPlaybackBarDlg::SetTime(int played, int total) {
    m_timeText->setText(QString::fromStdString(FormatPlayTime(played, total)));
    m_position->SetPos(PositionPercent(played, total));
}

// The controls up to the volume slider have fixed places from the left; the others depend on the
// width. The ids must all be registered, since each pointer is used unchecked.
void CPlaybackBarDlg::Place() {
    const int cx = width();
    const auto at = [this](int id, int x, int y, int w, int h) { m_controls[id]->setGeometry(x, y, w, h); };
    const int buttons[] = {kBarPlay, kBarStop, kBarFrame, kBarPhoto, kBarZoom, kBarFullScreen};
    // Six buttons of 46 pixels from x = 10 end at 286, where the speed box begins.
    for (int i = 0; i < 6; ++i) at(buttons[i], 10 + 46 * i, 1, 46, 28);
    at(kBarSpeed, 286, 4, 70, 20);
    at(kBarMute, 356, 6, 17, 17);
    at(kBarVolume, 376, 10, 80, 10);
    // Starts at 506 and ends at cx - 100, four pixels before the time text; at a width of 1000 it
    // is 394 wide.
    at(kBarPosition, 506, 10, cx - 606, 10);
    at(kBarTimeText, cx - 96, 7, 90, 15);  // a little wider than the template's 80: the whole text shows
    at(kBarTimePicker, cx - 165, 3, 80, 22);
    at(kBarGoto, cx - 80, 4, 22, 22);
    at(kBarTimeBarSwitch, cx - 46, 1, 46, 28);
}

void CPlaybackBarDlg::resizeEvent(QResizeEvent*) {
    // Qt also sends a resize event before a widget is first shown, so the constructor need not
    // place the controls.
    Place();
}

void CPlaybackBarDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The background picture is stretched over the whole bar; if it is not loaded, the skin's
    // dialog colour fills the bar instead.
    if (!g_SkinBitmaps[kBackground].isNull())
        p.drawImage(rect(), g_SkinBitmaps[kBackground]);
    else
        p.fillRect(rect(), fromColorRef(g_SkinDialogColor));
}

// An accepted key event goes no further, so the parent widgets do not see these keys.
void CPlaybackBarDlg::keyPressEvent(QKeyEvent* e) {
    // Escape and Enter never close the page.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return e->accept();
    QWidget::keyPressEvent(e);
}
