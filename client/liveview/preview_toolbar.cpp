/*
 * Builds the toolbar strip and the layout pop-up from two constant tables, one skin button per
 * row. A click only goes out as a signal with the row's id or layout code; the receiver does the
 * work and sets the ticks through the setters. The constructor fills the id-to-button map that
 * lookups, placing and full-screen mode read, so an id must be in the table before Place can use
 * it.
 */
#include "client/liveview/preview_toolbar.h"

#include <QKeyEvent>
#include <QPainter>

#include "client/shell/controls/control_texts.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_slider.h"

namespace liveview {

namespace {

struct ToolButton {
    int id;
    int bitmap;
    const char* tooltip;
    CSkinButton::Kind kind;
};

constexpr ToolButton kToolButtons[] = {
    {kIdZoom, 0xA0, "E-Enlarge", CSkinButton::kCheckBox},
    {kIdTalk, 0x75, "Talk", CSkinButton::kPushButton},
    {kIdMute, 0xB1, "Audio", CSkinButton::kCheckBox},
    {kIdRecord, 0x7A, "Record", CSkinButton::kPushButton},
    {kIdPhoto, 0x77, "Photo", CSkinButton::kPushButton},
    {kIdBroadcast, 0xD6, "Voice Broadcast", CSkinButton::kPushButton},
    {kIdSplit, 0xA1, "Select Pic", CSkinButton::kPushButton},
    {kIdFullScreen, 0x73, "Full Screen", CSkinButton::kPushButton},
    {kIdPrevGroup, 0x78, "Last Page", CSkinButton::kPushButton},
    {kIdNextGroup, 0x76, "Next Page", CSkinButton::kPushButton},
    {kIdGroupSwitch, 0x7B, "Group Switch", CSkinButton::kCheckBox},
    {kIdEventList, 0x87, nullptr, CSkinButton::kCheckBox},
    {kIdBrowseSd, 0x83, "Browse SD", CSkinButton::kPushButton},
};

// `sharedBitmap` indexes g_SkinBitmaps, while the strip's table holds numbers for LoadSkinBitmap.
// `code` is not a pane count: 4 means sixteen pictures and 16 means six.
struct ChooserButton {
    int id;
    int sharedBitmap;
    const char* tooltip;
    int code;
};
constexpr ChooserButton kChooserButtons[] = {
    {1292, 7, "One Pic", 1},  {1293, 8, "Four Pic", 2},  {1294, 11, "Nine Pic", 3},
    {1295, 12, "Sixteen Pic", 4}, {1296, 9, "Six Pic", 16}, {1297, 10, "Eight Pic", 18},
};

}  // namespace

CPreviewToolbarDlg::CPreviewToolbarDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("167");
    setFocusPolicy(Qt::StrongFocus);
    // Taken once, so the skin must be loaded before the toolbar is built; with a null image
    // paintEvent falls back to the dialog colour.
    m_background = g_SkinBitmaps[26];
    for (const ToolButton& t : kToolButtons) {
        auto* b = new CSkinButton(this, t.kind);
        b->setObjectName(QString::number(t.id));
        const QImage bitmap = LoadSkinBitmap(t.bitmap);
        if (!bitmap.isNull()) b->SetBitmap(bitmap);
        if (t.tooltip) b->SetTooltipText(ControlText(t.tooltip));
        if (t.kind == CSkinButton::kCheckBox) b->setCheckable(true);
        // Qt flips a checkable button before it emits clicked, so a slot that calls IsChecked sees
        // the new state. setChecked emits no clicked, so ticks set by code do not come back as
        // presses.
        connect(b, &QAbstractButton::clicked, this, [this, id = t.id] { emit buttonClicked(id); });
        m_buttons[t.id] = b;
    }
    m_buttons[kIdBrowseSd]->hide();  // in the template, never shown
    m_buttons[kIdMute]->setChecked(true);
    m_volume = new CSkinSlider(this);
    m_volume->setObjectName(QString::number(kIdVolume));
    m_volume->SetRange(0, 100);
    m_volume->SetChannelBitmaps(g_SkinBitmaps[23], QImage(), false, 0xFF000000);
    m_volume->SetThumbBitmaps(g_SkinBitmaps[25], QImage(), true, 0xFF000000);
    m_volume->SetDrawFocusRect(false);
    connect(m_volume, &CSkinSlider::WM_SLIDER_MOVED, this, [this](int, int pos) { emit volumeMoved(pos); });
}

CSkinButton* CPreviewToolbarDlg::Button(int id) const {
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CPreviewToolbarDlg::SetChecked(int id, bool on) {
    if (CSkinButton* b = Button(id)) b->setChecked(on);
}

bool CPreviewToolbarDlg::IsChecked(int id) const {
    const CSkinButton* b = Button(id);
    return b && b->isChecked();
}

void CPreviewToolbarDlg::SetSoundState(bool muted, int volume) {
    SetChecked(kIdMute, muted);
    m_volume->SetPos(volume);
}

// The flag also decides whether Escape is signalled. The hidden button's 46 pixels stay empty, as
// Place does not close the gap.
void CPreviewToolbarDlg::SetFullScreenMode(bool on) {
    m_fullScreen = on;
    m_buttons[kIdEventList]->setVisible(!on);
}

// The middle three buttons (3 x 46 = 138) start 69 left of the centre and the last six (276) end
// at the right edge. A width of 1000 puts record at 431 and the split button at 724; the groups
// stay apart from a width of 690 on.
void CPreviewToolbarDlg::Place() {
    const int cx = width();
    auto put = [this](int id, int x, int y, int w, int h) { m_buttons[id]->setGeometry(x, y, w, h); };
    put(kIdZoom, 10, 1, 46, 28);
    put(kIdTalk, 56, 1, 46, 28);
    put(kIdMute, 102, 6, 17, 17);
    m_volume->setGeometry(122, 10, 80, 10);
    put(kIdRecord, cx / 2 - 69, 1, 46, 28);
    put(kIdPhoto, cx / 2 - 23, 1, 46, 28);
    put(kIdBroadcast, cx / 2 + 23, 1, 46, 28);
    put(kIdSplit, cx - 276, 1, 46, 28);
    put(kIdFullScreen, cx - 230, 1, 46, 28);
    put(kIdPrevGroup, cx - 184, 1, 46, 28);
    put(kIdNextGroup, cx - 138, 1, 46, 28);
    put(kIdGroupSwitch, cx - 92, 1, 46, 28);
    put(kIdEventList, cx - 46, 1, 46, 28);
}

void CPreviewToolbarDlg::resizeEvent(QResizeEvent*) { Place(); }

void CPreviewToolbarDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_background.isNull())
        p.drawImage(rect(), m_background);
    else
        p.fillRect(rect(), fromColorRef(g_SkinDialogColor));
}

void CPreviewToolbarDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && m_fullScreen) emit escapePressed();
    // Accepting keeps these keys from the parent widget, even when Escape has signalled nothing.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

CSplitChooserDlg::CSplitChooserDlg(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName("318");
    // close() also deletes the pop-up, so a plain pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(130, 80);
    int i = 0;
    for (const ChooserButton& c : kChooserButtons) {
        auto* b = new CSkinButton(this);
        b->setObjectName(QString::number(c.id));
        if (!g_SkinBitmaps[c.sharedBitmap].isNull()) b->SetBitmap(g_SkinBitmaps[c.sharedBitmap]);
        b->SetTooltipText(ControlText(c.tooltip));
        b->setGeometry(6 + (i % 3) * 40, 6 + (i / 3) * 36, 34, 30);
        connect(b, &QAbstractButton::clicked, this, [this, code = c.code] { emit layoutChosen(code); });
        ++i;
    }
}

void CSplitChooserDlg::PlaceBeside(const QRect& button, int screenHeight) {
    int y = button.top();
    // The 80 is the height set in the constructor. For a button from 1040 to 1067 on a 1080
    // screen, 1120 is too low, so y becomes 1067 + 1 - 80 = 988 and the bottom edges line up.
    if (y + 80 > screenHeight) y = button.bottom() + 1 - 80;
    move(button.right() + 1, y);
}

void CSplitChooserDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fromColorRef(g_SkinControlColor));
    p.fillRect(rect().adjusted(1, 1, -1, -1), fromColorRef(g_SkinDialogColor));
}

void CSplitChooserDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        close();
        return;
    }
    // The base class closes a pop-up on Escape.
    QWidget::keyPressEvent(e);
}

}  // namespace liveview
