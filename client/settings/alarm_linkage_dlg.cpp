/*
 * Shows and edits the linkage boxes of one channel and one alarm kind at a time. A tree click sets
 * the current key and a radio picks the kind; both end in ShowChannelLinkage, which reads the word
 * from the shared device table. A box click goes the other way: the four boxes become one word for
 * the store, and the boxes are read back from the table if that fails. The handlers share the
 * current key, where -1 means that no channel is picked.
 */
#include "client/settings/alarm_linkage_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTreeWidget>

#include "client/audio/async_sound.h"
#include "client/engine/channel_manager.h"
#include "client/settings/alarm_linkage.h"
#include "client/settings/alarm_sound_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/group_box.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/controls/skin_tree.h"
#include "client/store/data_store.h"

namespace {

const int kRadioIds[5] = {1129, 1261, 1262, 1267, 1268};
const char* const kRadioTexts[5] = {"Motion Detection", "Input Alarm", "Lost Connect", "Hard Disk Full",
                                    "Hard Disk Error"};
const int kBoxIds[4] = {1263, 1264, 1265, 1266};
const char* const kBoxTexts[4] = {"Popup Video Window", "Electron Map Alarm", "Linkage Record",
                                  "Sound Alarm"};
constexpr int kRecordBox = 2;

const char* const kLinkageNotStored = "Saving the alarm linkage failed!";

CXPGroupBox* GroupBox(QWidget* parent, int id, const char* english) {
    auto* box = new CXPGroupBox(Tx(english), parent);
    box->setObjectName(QString::number(id));
    box->SetBorderColor(g_SkinControlColor).SetCaptionTextColor(g_SkinTextColor).SetFontBold(true);
    return box;
}

}  // namespace

CAlarmLinkageDlg::CAlarmLinkageDlg(const SettingsContext& ctx, QWidget* parent, IAsyncSoundPlayer* sounds)
    : QWidget(parent), m_ctx(ctx), m_sounds(sounds) {
    setObjectName("309");
    // The cast gives null when the store is missing or is not a channel manager. The hook then
    // stays empty, so both places that call it test it first. It keeps a raw pointer, so the
    // engine must outlive the hook's use.
    if (auto* engine = dynamic_cast<CChannelManager*>(ctx.store))
        rearmPreRecord = [engine](int device, int channel) { engine->UpdateAlarmPreRecord(device, channel); };
    m_kindBox = GroupBox(this, 1258, "Alarm Type");
    m_linkBox = GroupBox(this, 1259, "Linkage Alarm");
    auto* tree = new CSkinTreeCtrl(this);
    AttachSkinScrollBars(tree, g_SkinBitmaps[1]);
    tree->setObjectName("1000");
    tree->setHeaderHidden(true);
    m_tree = tree;
    auto* kinds = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        m_radios[i] = new QRadioButton(Tx(kRadioTexts[i]), this);
        m_radios[i]->setObjectName(QString::number(kRadioIds[i]));
        kinds->addButton(m_radios[i], i);
    }
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = new QCheckBox(Tx(kBoxTexts[i]), this);
        m_boxes[i]->setObjectName(QString::number(kBoxIds[i]));
        // clicked comes from the user only, not from setChecked, so filling the boxes in
        // ShowChannelLinkage stores nothing.
        connect(m_boxes[i], &QAbstractButton::clicked, this, [this, i] { OnLinkageBox(i); });
    }
    m_copyTo = new CSkinComboBox(this);
    m_copyTo->setObjectName("1254");
    m_copy = PageButton(this, 1249, "Copy");
    m_soundTest = PageButton(this, 1250, "Sound Test");
    m_filler = std::make_unique<CChannelTreeFiller>(m_tree, m_copyTo);
    connect(kinds, &QButtonGroup::idClicked, this, [this] { OnAlarmKind(); });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnTreeClick(item); });
    connect(m_copy, &QAbstractButton::clicked, this, [this] { OnCopy(); });
    connect(m_soundTest, &QAbstractButton::clicked, this, [this] { OnSoundTest(); });
    FillDeviceTree();
    // This does not run OnAlarmKind, because idClicked is not emitted for setChecked. The boxes
    // start enabled, which already suits kind 1.
    m_radios[0]->setChecked(true);
    ShowChannelLinkage(-1);
}

CAlarmLinkageDlg::~CAlarmLinkageDlg() = default;

void CAlarmLinkageDlg::FillDeviceTree() {
    m_filler->Fill(m_ctx.store);
}

std::array<bool, 5> CAlarmLinkageDlg::Radios() const {
    std::array<bool, 5> radios{};
    for (int i = 0; i < 5; ++i) radios[i] = m_radios[i]->isChecked();
    return radios;
}

// Key -1 clears the boxes. Another invalid key is remembered but leaves them as they are, so the
// handlers test the key again before they use it as an index.
void CAlarmLinkageDlg::ShowChannelLinkage(int key) {
    m_current = key;
    if (key == -1) {
        for (QCheckBox* box : m_boxes) box->setChecked(false);
        return;
    }
    if (!IsValidKey(key)) return;
    const int word =
        AlarmWordOf(g_DeviceTable[KeyDevice(key)].channels[KeyChannel(key)], SelectedAlarmKind(Radios(), 0));
    const std::array<bool, 4> boxes = LinkageBoxes(word);
    for (int i = 0; i < 4; ++i) m_boxes[i]->setChecked(boxes[i]);
}

void CAlarmLinkageDlg::OnAlarmKind() {
    ShowChannelLinkage(m_current);
    // Runs on the first three boxes only, as sound applies to all kinds. For kind 3 they are
    // greyed but still show their stored bits.
    const bool enabled = LinkageBoxesEnabled(SelectedAlarmKind(Radios(), 1));
    for (int i = 0; i < 3; ++i) m_boxes[i]->setEnabled(enabled);
}

void CAlarmLinkageDlg::OnLinkageBox(int box) {
    if (box < 0 || box >= 4) return;
    if (m_current == -1) {
        // Qt has already toggled the box when clicked arrives, so the change is taken back.
        m_boxes[box]->setChecked(false);
        Message(m_ctx, "Please choose channels!");
        return;
    }
    if (!IsValidKey(m_current)) return;
    const int device = KeyDevice(m_current), channel = KeyChannel(m_current);
    // The word is replaced as a whole, so all four boxes are read, not just the clicked one.
    // Greyed boxes count too, which keeps their stored bits.
    std::array<bool, 4> boxes{};
    for (int i = 0; i < 4; ++i) boxes[i] = m_boxes[i]->isChecked();
    const int kind = SelectedAlarmKind(Radios(), 1);
    // Without a store the result is -1 and takes the same path as a failed save.
    const int result =
        m_ctx.store ? m_ctx.store->SetChannelOption(device, channel, kind, ComposeLinkageWord(boxes)) : -1;
    if (box == kRecordBox && rearmPreRecord) rearmPreRecord(device, channel);
    if (result != 0) {
        // The box shows what is stored, not the click that was not.
        ShowChannelLinkage(m_current);
        Message(m_ctx, kLinkageNotStored);
    }
}

void CAlarmLinkageDlg::OnTreeClick(QTreeWidgetItem* item) {
    if (!item) return;
    m_tree->setCurrentItem(item);
    ShowChannelLinkage(CChannelTreeFiller::ChannelKeyOf(item));
}

void CAlarmLinkageDlg::OnCopy() {
    if (!IsValidKey(m_current) || !m_ctx.store) return;
    const int target = m_filler->CopyTarget();
    if (target == -2) return;
    // Refers to the table row itself, not a copy. AlarmCopyTargets leaves out the current channel,
    // so the source is not among the rows being saved.
    const CHANNEL_INFO& source = g_DeviceTable[KeyDevice(m_current)].channels[KeyChannel(m_current)];
    int failed = 0;
    for (int key : AlarmCopyTargets(g_DeviceTable, m_current, target)) {
        const int device = KeyDevice(key), channel = KeyChannel(key);
        // One failure does not stop the others; they are counted and reported in a single message
        // after the loop.
        if (m_ctx.store->SaveChannelAlarms(device, channel, &source) != 0) ++failed;
        if (rearmPreRecord) rearmPreRecord(device, channel);
    }
    if (failed > 0) Message(m_ctx, kLinkageNotStored);
}

void CAlarmLinkageDlg::OnSoundTest() {
    if (!m_sounds) {
        // The page owns this player and keeps it, so later tests find m_sounds set and reuse it.
        m_ownSounds = NewQtAsyncSoundPlayer();
        m_sounds = m_ownSounds.get();
    }
    CAlarmSoundDlg dialog(m_sounds, this);
    if (m_ctx.dialogs)
        m_ctx.dialogs->RunModal(dialog);
    else
        dialog.exec();
    // A sound started by a Test button may still be playing when the dialog closes.
    m_sounds->Stop();
}

void CAlarmLinkageDlg::resizeEvent(QResizeEvent*) {
    // At height 500 the kind box spans 10 to 240, the linkage box 250 to 455, and the copy row
    // starts at 465.
    const int w = width(), h = height();
    m_tree->setGeometry(10, 10, 250, h - 20);
    m_kindBox->setGeometry(270, 10, w - 280, h / 2 - 20);
    m_linkBox->setGeometry(270, h / 2, w - 280, h / 2 - 45);
    for (int i = 0; i < 5; ++i) m_radios[i]->setGeometry(310, 60 + 40 * i, 200, 25);
    for (int i = 0; i < 4; ++i) m_boxes[i]->setGeometry(310, h / 2 + 40 + 40 * i, 200, 25);
    m_copyTo->setGeometry(270, h - 35, 200, 25);
    m_copy->setGeometry(480, h - 35, 80, 25);
    m_soundTest->setGeometry(w - 90, h - 35, 80, 25);
}

void CAlarmLinkageDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting stops the key here. Passed on to a parent dialog, Escape would close it and
        // Enter would press its default button.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
