/*
 * Turns cruise buttons into PTZ commands and edits the preset stored behind each cruise. The panel
 * looks up the selected channel's CRUISE values in g_DeviceTable at the moment of a press and
 * queues a go-to-preset command. The dialog works from m_selected, the channel key set by a tree
 * click; OK and Copy both end in SaveCruise, which writes through the engine on a worker and then
 * updates g_DeviceTable for the rows that were accepted. The panel therefore picks up a new preset
 * once its save has succeeded.
 */
#include "client/liveview/cruise_dlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTreeWidgetItemIterator>
#include <map>

#include "client/engine/channel_manager.h"
#include "client/liveview/cruise_plan.h"
#include "client/liveview/live_tree.h"
#include "client/liveview/ptz_commands.h"
#include "client/liveview/ptz_sender.h"
#include "client/shell/area_tree_items.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/controls/skin_tree.h"
#include "client/shell/translate_window.h"
#include "client/store/store_types.h"
#include "platform/app_folder.h"

namespace liveview {

namespace {

// The position in the array is the cruise index: 1416 sits at index 1, so it runs CRUISE[1] and
// carries the caption number 2.
constexpr int kCruiseIds[4] = {1415, 1416, 1417, 1418};
constexpr int kStopId = 1219;

}  // namespace

// --- cruise panel ---

CCruisePanelDlg::CCruisePanelDlg(const PanelContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("300");
    const QString cruise = PanelText("Cruise");
    for (int n = 0; n < 5; ++n) {
        const int id = n < 4 ? kCruiseIds[n] : kStopId;
        const QString caption = n < 4 ? QString("%1 %2").arg(cruise).arg(n + 1) : PanelText("Stop");
        CSkinButton* b = MakeTextButton(this, id, g_SkinBitmaps[17], caption);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QAbstractButton::clicked, this, [this, id] { OnButton(id); });
        m_buttons[n] = b;
    }
    resize(240, 195);
}

// Searches by control id and gives null for an id that none of the five buttons has.
CSkinButton* CCruisePanelDlg::Button(int id) const {
    for (CSkinButton* b : m_buttons)
        if (ControlId(b) == id) return b;
    return nullptr;
}

// Does nothing without the live right, a selected channel or a PTZ sender. The right is checked
// first, before the selection is looked at.
void CCruisePanelDlg::OnButton(int id) {
    if (!CheckLiveRight(m_ctx)) return;
    const auto target = SelectedChannel(m_ctx);
    if (!target || !m_ctx.ptz) return;
    if (id == kStopId) {
        m_ctx.ptz->Queue(target->device, target->channel, {{PTZ_STOP, 0}});
        return;
    }
    for (int n = 0; n < 4; ++n) {
        if (kCruiseIds[n] != id) continue;
        // Read from the table at each press instead of being kept in the panel, so a change of
        // channel or a finished save needs no refresh here.
        const int preset = g_DeviceTable[target->device].channels[target->channel].CRUISE[n];
        m_ctx.ptz->Queue(target->device, target->channel, {{PTZ_PRESET_GOTO, preset}});
    }
}

// At the initial width of 240, x is (240 - 180) / 2 = 30. The cruise buttons start at y 20, 50, 80
// and 110, which leaves 5 pixels between them; Stop at 150 stands apart with a gap of 15.
void CCruisePanelDlg::resizeEvent(QResizeEvent*) {
    const int x = (width() - 180) / 2;
    for (int n = 0; n < 4; ++n) m_buttons[n]->setGeometry(x, 20 + 30 * n, 180, 25);
    m_buttons[4]->setGeometry(x, 150, 180, 25);
}

void CCruisePanelDlg::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), fromColorRef(g_SkinDialogColor));
}

// Accepting Escape and Enter ends their journey here; unaccepted, they would travel on to the
// parent widget.
void CCruisePanelDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return e->accept();
    QWidget::keyPressEvent(e);
}

// --- cruise set dialog ---

CCruiseSetDlg::CCruiseSetDlg(const PanelContext& ctx, QWidget* parent) : CSkinDialog(parent), m_ctx(ctx) {
    setObjectName("350");
    resize(500, 330);
    auto* caption = new QLabel(PanelText("Cruise set"), this);
    caption->setObjectName("1286");
    caption->setGeometry(12, 4, 300, 18);
    m_tree = new CSkinTreeCtrl(this);
    m_tree->setObjectName("1233");
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    AttachSkinScrollBars(m_tree, g_SkinBitmaps[1]);
    m_tree->setGeometry(10, 33, 250, height() - 43);
    const QString cruise = PanelText("Cruise");
    for (int n = 0; n < 4; ++n) {
        const int y = 50 + 35 * n;
        auto* label = new QLabel(QString("%1 %2:").arg(cruise).arg(n + 1), this);
        label->setObjectName(QString::number(1421 + n));
        label->setGeometry(300, y, 100, 20);
        auto* combo = new CSkinComboBox(this);
        combo->setObjectName(QString::number(1417 + n));
        combo->setGeometry(400, y, 80, 20);
        // Entry i stands for preset i, so the combo's current index can be stored and restored
        // without any conversion. Inserting another entry in front would shift all saved presets.
        for (int i = 0; i < 256; ++i) combo->addItem(QString::fromStdWString(PresetNumber(i)));
        combo->setCurrentIndex(0);
        m_cruise[n] = combo;
    }
    auto* ok = MakeTextButton(this, 1, g_SkinBitmaps[4], PanelText("OK"));
    ok->setGeometry(400, 190, 80, 25);
    m_copyTo = new CSkinComboBox(this);
    m_copyTo->setObjectName("1254");
    m_copyTo->setGeometry(300, 250, 180, 20);
    auto* copy = MakeTextButton(this, 1255, g_SkinBitmaps[4], PanelText("Copy"));
    copy->setGeometry(400, 280, 80, 25);
    auto* cancel = MakeTextButton(this, 1021, g_SkinBitmaps[4], PanelText("Cancel"));
    cancel->setGeometry(300, 190, 80, 25);
    connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
    connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(copy, &QAbstractButton::clicked, this, [this] { OnCopy(); });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnTreeClick(item); });
}

CCruiseSetDlg::~CCruiseSetDlg() {
    // The tree is a child widget and still exists at this point; the base class destructor deletes
    // it later.
    DetachSkinScrollBars(m_tree);
}

void CCruiseSetDlg::OnInitDialog() {
    TranslateWindow(this);
    FillTree();
    InitSkin(kSkinDefaultColor, true);
}

void CCruiseSetDlg::FillTree() {
    m_tree->clear();
    m_copyTo->clear();
    DeviceTreeOptions options{DeviceLabel::kNameOrHostPort, true};
    options.unassignedAtTop = false;
    const DeviceTree tree = BuildDeviceTree(g_AreaList, g_DeviceTable, options);
    ApplyAreaResets(m_ctx.engine, tree.resetAreas);
    // Data -1 marks "all", as CruiseCopyTargets expects. It is added first, so index 0, chosen at
    // the end, makes it the default.
    m_copyTo->addItem(PanelText("Copy to all"), -1);
    AddTreeNodes(m_tree, nullptr, tree.roots, false);
    // "Copy to" lists the channels of the devices shown, in slot order; every area is expanded.
    std::map<int, int> shownDevices;  // slot -> channel items
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        // The size of the item data tells the level: below kDeviceData is an area, below
        // kChannelData a device, and anything higher a channel. For a device, the distance from
        // kDeviceData is its slot.
        const int data = CSkinTreeCtrl::GetItemData(*it);
        if (data < kDeviceData) (*it)->setExpanded(true);
        else if (data < kChannelData) shownDevices[data - kDeviceData] = (*it)->childCount();
    }
    for (const auto& [slot, channels] : shownDevices) {
        const DEVICE_INFO& d = g_DeviceTable[slot];
        for (int channel = 0; channel < channels; ++channel)
            m_copyTo->addItem(QString::fromStdWString(FormatChannel(ChannelLabel::Member, {d.HOST, d.PORT, d.NAME}, channel)),
                              EncodeChannelKey(slot, channel));
    }
    m_copyTo->setCurrentIndex(0);
}

// A click on an area or a device sets m_selected to -1 and leaves the combos as they were; OK and
// Copy then ask for a channel.
void CCruiseSetDlg::OnTreeClick(QTreeWidgetItem* item) {
    if (!item) return;
    m_tree->setCurrentItem(item);
    const int parentData = item->parent() ? CSkinTreeCtrl::GetItemData(item->parent()) : -1;
    m_selected = CruiseSelection(CSkinTreeCtrl::GetItemData(item), parentData);
    const auto ref = DecodeChannelKey(m_selected);
    if (!ref) return;
    const CHANNEL_INFO& c = g_DeviceTable[ref->device].channels[ref->channel];
    // A stored value outside the list is shown as the nearest entry, for example 300 as 255 and -1
    // as 0. Pressing OK afterwards saves the value shown.
    for (int n = 0; n < 4; ++n) m_cruise[n]->setCurrentIndex(std::clamp(c.CRUISE[n], 0, 255));
}

void CCruiseSetDlg::OnOK() {
    const auto ref = DecodeChannelKey(m_selected);
    if (!ref) return PanelMessage(m_ctx, "Please choose channels!");
    SaveCruise({*ref}, {m_cruise[0]->currentIndex(), m_cruise[1]->currentIndex(), m_cruise[2]->currentIndex(),
                        m_cruise[3]->currentIndex()});
}

// Works in two steps: the worker writes the rows and collects one result for each, then the second
// function brings the records in memory into line. With no engine or no targets nothing is queued.
void CCruiseSetDlg::SaveCruise(const std::vector<ChannelRef>& targets, const std::array<int, 4>& c) {
    if (!m_ctx.engine || targets.empty()) return;
    struct Row {
        ChannelRef ref;
        int id;
    };
    std::vector<Row> rows;
    // The database IDs are copied here on the UI thread, so the worker has no need to read
    // g_DeviceTable while it may be changing. They also serve later to recognise a channel that
    // was replaced in the meantime.
    for (const ChannelRef& t : targets) rows.push_back({t, g_DeviceTable[t.device].channels[t.channel].ID});
    CChannelManager* engine = m_ctx.engine;
    // Rows and presets are captured by value because the work can outlast this call. The engine is
    // captured as a bare pointer and must live until the queued work is done.
    m_work.RunToEnd<std::vector<int>>(
        [engine, rows, c] {
            std::vector<int> results;
            for (const Row& r : rows)
                results.push_back(engine->WriteChannelCruise(r.id, c[0], c[1], c[2], c[3]));
            return results;
        },
        [rows, c](std::vector<int> results) {
            // results[i] belongs to rows[i], since the worker adds one result per row in the same
            // order. A refused row is skipped on its own; the remaining rows are still updated.
            for (size_t i = 0; i < rows.size(); ++i) {
                CHANNEL_INFO& ch = g_DeviceTable[rows[i].ref.device].channels[rows[i].ref.channel];
                if (results[i] != 0 || ch.ID != rows[i].id) continue;  // refused, or the channel changed
                for (int n = 0; n < 4; ++n) ch.CRUISE[n] = c[n];
            }
        });
}

// Takes its source from m_selected and its targets from the combo key, then goes through
// SaveCruise like OK does.
void CCruiseSetDlg::OnCopy() {
    const auto ref = DecodeChannelKey(m_selected);
    if (!ref) return PanelMessage(m_ctx, "Please choose channels!");
    if (!m_ctx.engine) return;
    // The stored values, not the combos: changes must be saved with OK first.
    const int* v = g_DeviceTable[ref->device].channels[ref->channel].CRUISE;
    const int c[4] = {v[0], v[1], v[2], v[3]};
    const int comboKey = m_copyTo->currentIndex() >= 0 ? m_copyTo->currentData().toInt() : -1;
    // Consulted for "Copy to all", where it limits the targets to channels whose loaded field is
    // 1.
    const auto loaded = [](int d, int ch) { return g_DeviceTable[d].channels[ch].loaded == 1; };
    SaveCruise(CruiseCopyTargets(m_selected, comboKey, loaded), {c[0], c[1], c[2], c[3]});
}

}  // namespace liveview
