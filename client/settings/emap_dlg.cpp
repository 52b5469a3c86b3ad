/*
 * Shows a map picture with channel icons on it, beside a device tree, and lets the user add,
 * delete and edit maps. ReloadMaps fills g_MapList, and SelectMap then loads the icons of one map
 * into g_MapChannelList and its picture into the page. m_geometry ties page size, picture size and
 * scroll position together, so it must be rebuilt whenever the page or the picture changes. Mouse
 * events pan the picture, open a video pop-up or, in edit mode, drag icons; drags that begin in
 * the tree are forwarded to the same page handlers. A change to maps or icons stands in memory
 * only if the store accepts it.
 */
#include "client/settings/emap_dlg.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "client/liveview/popup_video_dlg.h"
#include "client/shell/area_tree.h"
#include "client/settings/emap_add_dlg.h"
#include "client/settings/map_picture_check.h"
#include "client/settings/page_pictures.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/info_tip.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/controls/skin_tree.h"
#include "client/shell/current_user.h"
#include "client/shell/ui_text.h"
#include "client/engine/channel_manager.h"
#include "client/store/data_store.h"
#include "platform/app_folder.h"

namespace {

constexpr int kBlinkMs = 500;
// Menu commands must differ from 0, which RunMenu returns when nothing was chosen.
constexpr int kCmdDeleteDevice = 4001, kCmdAddMap = 4003, kCmdEditMap = 4004, kCmdDeleteMap = 4005,
              kCmdStopEditing = 4006;

// The tree: a drag of a channel item is the page's, so the tree hands the drag's moves and release on.
class CEMapTree : public CSkinTreeCtrl {
  public:
    explicit CEMapTree(CEMapDlg* page) : CSkinTreeCtrl(page), m_page(page) {}

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            m_pressPoint = event->position().toPoint();
            m_pressItem = itemAt(m_pressPoint);
            // A new press allows one new attempt to start a drag.
            m_tried = false;
        }
        CSkinTreeCtrl::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint pos = event->position().toPoint();
        // While the page owns the drag, the base class gets no moves, so the tree doesn't select
        // or scroll along with it.
        if (m_forwarding) {
            m_page->OnMouseMove(PagePoint(pos));
            return;
        }
        if ((event->buttons() & Qt::LeftButton) && m_pressItem && !m_tried &&
            (pos - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            // Marked before the attempt: a refused drag, such as one for a channel already on the
            // map, shows its message once per press and not at every further move.
            m_tried = true;
            m_forwarding = m_page->OnTreeBeginDrag(m_pressItem, PagePoint(pos));
            if (m_forwarding) return;
        }
        CSkinTreeCtrl::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release goes to the page, which ends the drag and decides about the drop; the tree's
        // own release handling is left out.
        if (m_forwarding && event->button() == Qt::LeftButton) {
            m_forwarding = false;
            m_pressItem = nullptr;
            m_page->OnLButtonUp(PagePoint(event->position().toPoint()));
            return;
        }
        m_pressItem = nullptr;
        CSkinTreeCtrl::mouseReleaseEvent(event);
    }

  private:
    // The tree's events are relative to its viewport, while the page's handlers expect page
    // coordinates.
    QPoint PagePoint(QPoint viewportPoint) const { return viewport()->mapTo(m_page, viewportPoint); }

    CEMapDlg* m_page;
    QPoint m_pressPoint;
    QTreeWidgetItem* m_pressItem = nullptr;
    bool m_tried = false;
    bool m_forwarding = false;
};

// Runs the menu at a page position and returns the chosen command, or 0 when the menu is
// dismissed.
int RunMenu(QWidget* page, QPoint at, const std::vector<std::pair<int, QString>>& items) {
    QMenu menu(page);
    for (const auto& [command, text] : items) menu.addAction(text)->setData(command);
    QAction* chosen = menu.exec(page->mapToGlobal(at));
    return chosen ? chosen->data().toInt() : 0;
}

std::wstring UserName() {
    return ToWide(QString::fromStdString(g_CurrentUser.Name()));
}

}  // namespace

CEMapDlg::CEMapDlg(const SettingsContext& ctx, IRights* rights, QWidget* parent)
    : CMainPageWidget(parent), m_ctx(ctx), m_rights(rights) {
    setObjectName("261");
    setMouseTracking(true);
    m_icon = MapIconPicture();
    m_panCursor = PanCursor();
    m_tip = new CInfoTipWnd();
    m_tip->Create(this);
    // At first areas are open and devices closed. The two arrays hold this state outside the tree,
    // so that it can be applied again when the tree is refilled.
    m_areaExpanded.fill(true);
    m_deviceExpanded.fill(false);

    m_addButton = PageButton(this, 1055, "Add Map");
    m_editButton = PageButton(this, 1054, "Edit Map");
    m_deleteButton = PageButton(this, 1057, "Delete Map");
    // The right is looked up at each click and not once here, so a change of user takes effect
    // without rebuilding the page. Without a rights object the buttons are unrestricted.
    auto guarded = [this](void (CEMapDlg::*handler)()) {
        return [this, handler] {
            if (!m_rights || m_rights->CheckUserRight(kRightEMapEdit)) (this->*handler)();
        };
    };
    connect(m_addButton, &QAbstractButton::clicked, this, guarded(&CEMapDlg::OnAddMap));
    connect(m_editButton, &QAbstractButton::clicked, this, guarded(&CEMapDlg::ToggleEditMode));
    connect(m_deleteButton, &QAbstractButton::clicked, this, guarded(&CEMapDlg::OnDeleteMap));
    m_comboLabel = new QLabel(Tx("Map Name:"), this);
    m_comboLabel->setObjectName("1416");
    m_comboLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_combo = new CSkinComboBox(this);
    m_combo->setObjectName("1433");
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) { OnMapSelected(index); });

    m_tree = new CEMapTree(this);
    m_tree->setObjectName("1000");
    m_tree->setHeaderHidden(true);
    AttachSkinScrollBars(m_tree, g_SkinBitmaps[1]);
    // Item data tells what was opened: 0 to 127 is an area, and kDeviceItemBase plus 0 to 127 a
    // device slot. Any other item is not remembered.
    auto remember = [this](QTreeWidgetItem* item, bool expanded) {
        const int data = ItemData(item);
        if (data >= 0 && data < 128) m_areaExpanded[data] = expanded;
        if (data >= kDeviceItemBase && data < kDeviceItemBase + 128) m_deviceExpanded[data - kDeviceItemBase] = expanded;
    };
    connect(m_tree, &QTreeWidget::itemExpanded, this, [remember](QTreeWidgetItem* i) { remember(i, true); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [remember](QTreeWidgetItem* i) { remember(i, false); });

    m_dragImage = new QLabel(this);
    m_dragImage->setPixmap(MapDragPicture());
    // The image follows the pointer and lies under it, so it must let mouse events through to the
    // widgets below.
    m_dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dragImage->resize(32, 32);
    m_dragImage->hide();

    m_blinkTimer.setInterval(kBlinkMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] { OnBlinkTimer(); });

    FillDeviceTree();
    QDir().mkpath(MapFolder());
    // Both lists are global and may still hold entries from before this page; ReloadMaps fills
    // them later.
    g_MapList.clear();
    g_MapChannelList.clear();
}

CEMapDlg::~CEMapDlg() {
    m_blinkTimer.stop();
    delete m_popup.data();
    delete m_tip.data();
}

QString CEMapDlg::MapFolder() {
    return QString::fromStdString(g_AppFolder) + "/MapFiles";
}

// --- what the main window calls ---

void CEMapDlg::FillDeviceTree() {
    FillPageDeviceTree(m_tree, m_ctx.store, m_areaExpanded, m_deviceExpanded);
}

// Reads the maps afresh and shows the first one, whichever was selected before.
void CEMapDlg::ReloadMaps() {
    g_MapList.clear();
    g_MapChannelList.clear();
    if (m_ctx.store) m_ctx.store->LoadMaps();
    if (g_MapList.empty()) return;
    FillMapCombo();
    SelectMap(0);
}

void CEMapDlg::ClosePopupVideo() {
    delete m_popup.data();
    // Blinking stops together with the video and starts again when LoadMapPicture next succeeds.
    m_blinkTimer.stop();
}

// --- maps ---

void CEMapDlg::SelectMap(int index) {
    // The index must be valid for g_MapList, since it isn't checked here: OnMapSelected tests the
    // range, and the other callers pass 0 after making sure the list isn't empty.
    const MAP_INFO& map = g_MapList[size_t(index)];
    m_currentMap = map.ID;
    g_MapChannelList.clear();
    if (m_ctx.store) m_ctx.store->LoadMapChannels(map.ID);
    // A PATH that is not a plain file name inside the map folder loads nothing.
    const QString path = IsPlainMapFileName(map.PATH) ? MapFolder() + "/" + FromWide(map.PATH) : QString();
    LoadMapPicture(path);
    // Keeps this change of the box from coming back through OnMapSelected.
    const QSignalBlocker block(m_combo);
    m_combo->setCurrentIndex(index);
    InvalidateMapArea(false);
}

// m_loaded turns off panning, icon hits and blinking. m_geometry is left as it was, so
// InvalidateMapArea still covers the place where the old picture stood.
void CEMapDlg::ClearPicture() {
    m_blinkTimer.stop();
    m_loaded = false;
    m_picture = QPixmap();
}

// A picture the page can show, or a null image: the header is checked before anything is decoded.
static QImage ReadMapPicture(const QString& path) {
    QFile file(path);
    // SelectMap passes an empty path for a refused PATH; it ends here as a null image, the same
    // result as a file that can't be opened.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (!MapPictureHeaderOk(std::string_view(bytes.constData(), size_t(bytes.size())))) return {};
    return QImage::fromData(bytes, "BMP");
}

// The old picture is dropped first, so a failed load leaves an empty map area and not the picture
// of another map. m_loaded is set after the geometry is ready, because painting and hit tests rely
// on both.
bool CEMapDlg::LoadMapPicture(const QString& path) {
    ClearPicture();
    const QImage image = ReadMapPicture(path);
    if (image.isNull()) {
        Message(m_ctx, "Failed to import the map, the map may no longer exist!");
        InvalidateMapArea(true);
        return false;
    }
    m_picture = QPixmap::fromImage(image);
    m_geometry = MakeMapGeometry(width(), height(), m_picture.width(), m_picture.height());
    m_loaded = true;
    InvalidateMapArea(true);
    m_blinkTimer.start();
    return true;
}

void CEMapDlg::FillMapCombo() {
    // Clearing the box and adding its first item both change the current index, which would
    // otherwise select a map while the box is half filled.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    // Items keep the order of g_MapList, so an index in the box is also an index in the list.
    for (const MAP_INFO& map : g_MapList) m_combo->addItem(QString::fromStdString(TranslateText(FromWide(map.NAME).toStdString())));
}

void CEMapDlg::OnMapSelected(int index) {
    // The box reports -1 when it has no current item.
    if (index < 0 || index >= int(g_MapList.size())) return;
    // Choosing the map already shown doesn't load it again, which keeps its scroll position.
    if (g_MapList[size_t(index)].ID == m_currentMap) return;
    SelectMap(index);
}

QRect CEMapDlg::MapAreaRect() const {
    // QRect takes both corners as inclusive. With a view 400 pixels wide this spans x 230 to 640,
    // enough for the frame that PaintMap draws from 232 to 635.
    return QRect(QPoint(230, 30), QPoint(m_geometry.viewWidth + 240, m_geometry.viewHeight + 40));
}

QRect CEMapDlg::IconRect(const MAP_CHANNEL& icon) const {
    // Icon positions are stored as they would be on the page without scrolling: LEFT 500 with
    // scrollX 120 is drawn at x 380.
    return QRect(icon.LEFT - m_geometry.scrollX, icon.TOP - m_geometry.scrollY, kMapIconSize, kMapIconSize);
}

void CEMapDlg::InvalidateMapArea(bool) {
    // Qt repaints through the page's back buffer, so the erase flag changes nothing here.
    update(MapAreaRect());
}

void CEMapDlg::StoreFailed() {
    Message(m_ctx, "The map could not be saved!");
}

// The file is copied before the row is added, so a stored map has its picture in the folder; each
// failure on the way leaves the current map shown.
void CEMapDlg::OnAddMap() {
    CAddMapDlg dialog(m_ctx, this);
    const int result = m_ctx.dialogs ? m_ctx.dialogs->RunModal(dialog) : dialog.exec();
    if (result != QDialog::Accepted) return;
    // A picture that cannot be shown is not added.
    if (ReadMapPicture(dialog.PicturePath()).isNull()) {
        Message(m_ctx, "Failed to import the map, the map may no longer exist!");
        return;
    }
    QDir().mkpath(MapFolder());
    const std::string folder = MapFolder().toStdString();
    const std::string timeText = QDateTime::currentDateTime().toString("yyyyMMddHHmmss").toStdString();
    // A free name: a second map within the same second must not replace the first one's picture.
    const QString pictureName = QString::fromStdString(FreeMapPictureName(folder, timeText));
    const QString target = MapFolder() + "/" + pictureName;
    // QFile::copy doesn't overwrite: it fails if the target exists.
    if (!QFile::copy(dialog.PicturePath(), target)) {
        Message(m_ctx, "Failed to add the map!");
        return;
    }
    MAP_INFO map;
    map.ID = 0;
    CopyWide(map.NAME, ToWide(dialog.MapName()).c_str());
    CopyWide(map.PATH, ToWide(pictureName).c_str());
    // AddMap must also fill in an ID above 0, since the icons and later changes refer to the map
    // by it. A return of 0 with no such ID counts as a failure.
    if (!m_ctx.store || m_ctx.store->AddMap(&map) != 0 || map.ID <= 0) {
        // Nothing of a map that was not stored stays: no entry in the list, no picture in the folder.
        QFile::remove(target);
        Message(m_ctx, "Failed to add the map!");
        return;
    }
    m_currentMap = map.ID;
    g_MapList.push_back(map);
    // A new map has no icons yet, and those of the map shown before must not appear on it.
    g_MapChannelList.clear();
    LoadMapPicture(target);
    FillMapCombo();
    {
        const QSignalBlocker block(m_combo);
        // The new map was added at the end of the list, so it is the last item of the box.
        m_combo->setCurrentIndex(m_combo->count() - 1);
    }
    InvalidateMapArea(false);
    m_ctx.store->AddLog(2, 8, ToWide(Tx("ADD a new map...")), ToWide(Tx("User")), UserName(), std::wstring_view(map.NAME));
}

void CEMapDlg::OnDeleteMap() {
    // Nothing is found when no map is selected, as m_currentMap is then -1. The user is then
    // offered to clear the page instead, and no row or file is touched.
    auto it = std::find_if(g_MapList.begin(), g_MapList.end(), [this](const MAP_INFO& m) { return m.ID == m_currentMap; });
    if (it == g_MapList.end()) {
        if (Message(m_ctx, "Are you sure to give up the current map?", "", true)) {
            ClearPicture();
            if (m_editMode) ToggleEditMode();
            InvalidateMapArea(true);
        }
        return;
    }
    if (!Message(m_ctx, "Are you sure to delete the map?", "Check", true)) return;
    // A copy, because erasing the entry invalidates the iterator while PATH and NAME are still
    // needed, the latter for the log.
    const MAP_INFO map = *it;
    // The row goes first: a picture is removed only for a map that is really gone.
    if (!m_ctx.store || m_ctx.store->DeleteMap(map.ID) != 0) {
        Message(m_ctx, "Failed to delete the map!");
        return;
    }
    // The same test as in SelectMap: a PATH that could lead out of the map folder must not delete
    // a file there.
    if (IsPlainMapFileName(map.PATH)) QFile::remove(MapFolder() + "/" + FromWide(map.PATH));
    g_MapList.erase(it);
    g_MapChannelList.clear();
    FillMapCombo();
    ClearPicture();
    // Without this the page would keep the ID of a deleted map if no other map is left to select.
    m_currentMap = -1;
    if (!g_MapList.empty())
        SelectMap(0);
    else
        InvalidateMapArea(true);
    m_ctx.store->AddLog(2, 8, ToWide(Tx("Delete Map")), ToWide(Tx("User")), UserName(), std::wstring_view(map.NAME));
}

// Adding, deleting and choosing maps are disabled while editing, so the map doesn't change under
// an icon being placed. The user's right is checked by the callers, not here.
void CEMapDlg::ToggleEditMode() {
    m_editMode = !m_editMode;
    m_addButton->setEnabled(!m_editMode);
    m_deleteButton->setEnabled(!m_editMode);
    m_combo->setEnabled(!m_editMode);
    m_editButton->setText(Tx(m_editMode ? "Stop Editing" : "Edit Map"));
}

void CEMapDlg::RemoveIcon() {
    // m_menuIcon was set by an earlier click, and the icon list may have been replaced since, so
    // the range is tested again.
    if (m_menuIcon < 0 || m_menuIcon >= int(g_MapChannelList.size())) return;
    // Copied, since its rectangle and the store call need the icon independently of the list entry
    // that is about to go.
    const MAP_CHANNEL icon = g_MapChannelList[size_t(m_menuIcon)];
    if (!m_ctx.store || m_ctx.store->DeleteMapChannel(&icon) != 0) {
        StoreFailed();
        return;
    }
    update(IconRect(icon));
    g_MapChannelList.erase(g_MapChannelList.begin() + m_menuIcon);
    // After the erase the old index would point at the following icon, and a second delete would
    // remove that one.
    m_menuIcon = -1;
}

void CEMapDlg::OnBlinkTimer() {
    if (!m_loaded) return;
    // BlinkTick may change the icon it gets, so the loop works on the list entries themselves.
    // Just the icons with something to show are repainted, not the whole map.
    for (MAP_CHANNEL& icon : g_MapChannelList)
        if (BlinkTick(&icon, g_DeviceTable) != BlinkAction::None) update(IconRect(icon));
}

// --- mouse ---

void CEMapDlg::ShowDragImage(QPoint topLeft) {
    m_dragImage->move(topLeft);
    m_dragImage->show();
    m_dragImage->raise();
}

// m_dragSlot and m_dragChannel keep their values: OnLButtonUp calls this first and reads them
// afterwards.
void CEMapDlg::EndDrag() {
    m_dragImage->hide();
    m_drag = Drag::None;
    m_dragIcon = -1;
}

// Returns true when the page takes over the drag. On false the tree goes on handling the mouse
// itself, as it does for a device, which is merely opened to show its channels.
bool CEMapDlg::OnTreeBeginDrag(QTreeWidgetItem* item, QPoint at) {
    if (!m_editMode || !item) return false;
    const int data = ItemData(item);
    if (KindOfItemData(data) == TreeItemKind::kDevice) {
        item->setExpanded(true);
        return false;
    }
    if (KindOfItemData(data) != TreeItemKind::kChannel || !item->parent()) return false;
    // The slot comes from the parent item: data kDeviceItemBase + 5 means slot 5 of g_DeviceTable.
    const int slot = ItemData(item->parent()) - kDeviceItemBase;
    const int channel = data - kChannelItemBase;
    if (!IsValidIndex(slot) || !IsValidIndex(channel)) return false;
    const DEVICE_INFO& device = g_DeviceTable[slot];
    const int chnID = device.channels[channel].ID;
    // A channel can be on a map once. The test compares the stored IDs, not the table indexes.
    for (const MAP_CHANNEL& icon : g_MapChannelList) {
        if (icon.DEVID == device.ID && icon.CHNID == chnID) {
            Message(m_ctx, "Already exist!");
            return false;
        }
    }
    m_tree->setCurrentItem(item);
    m_drag = Drag::Channel;
    m_dragSlot = slot;
    m_dragChannel = channel;
    // Half of the 32 pixel drag image, which centres it on the pointer.
    ShowDragImage(at - QPoint(16, 16));
    return true;
}

void CEMapDlg::OnLButtonDown(QPoint at) {
    if (!m_loaded) return;
    const int hit = HitMapIcon(g_MapChannelList, m_geometry, at.x(), at.y());
    if (hit >= 0) {
        // Remembered outside edit mode too, but the drag itself needs edit mode. A press on an
        // icon never starts panning.
        m_menuIcon = hit;
        if (!m_editMode) return;
        m_drag = Drag::Icon;
        m_dragIcon = hit;
        // Moving an icon uses the distance from this point, so it doesn't matter where inside the
        // icon it was grabbed.
        m_pressPoint = at;
        ShowDragImage(IconRect(g_MapChannelList[size_t(hit)]).topLeft());
        return;
    }
    if (CanPan(m_geometry)) {
        m_panning = true;
        m_lastPoint = at;
    }
}

void CEMapDlg::OnMouseMove(QPoint at) {
    if (!m_loaded) return;
    const int hit = HitMapIcon(g_MapChannelList, m_geometry, at.x(), at.y());
    if (hit >= 0) {
        const MAP_CHANNEL& icon = g_MapChannelList[size_t(hit)];
        const DEVICE_INFO& d = g_DeviceTable[icon.device];
        // Channel indexes start at 0 but are shown from 1: index 2 appears as C3.
        m_tip->Show(QString("%1[%2:%3-C%4]").arg(FromWide(d.NAME), FromWide(d.HOST)).arg(d.PORT).arg(icon.channel + 1));
    }
    if (m_panning && CanPan(m_geometry)) {
        if (PanMap(&m_geometry, m_lastPoint.x(), m_lastPoint.y(), at.x(), at.y())) {
            setCursor(m_panCursor);
            InvalidateMapArea(false);
        }
        // Updated at every move, so each call of PanMap gets the step since the last move and not
        // the whole way from the press.
        m_lastPoint = at;
        return;
    }
    // Moves forwarded by the tree arrive here too, so a channel dragged from the tree and an icon
    // dragged on the map share this line.
    if (m_editMode && m_drag != Drag::None) ShowDragImage(at - QPoint(16, 16));
}

void CEMapDlg::OnLButtonUp(QPoint at) {
    // A drag from the tree can begin with no picture loaded; it must still end, or its image would
    // stay on the page.
    if (!m_loaded) {
        EndDrag();
        return;
    }
    if (m_panning) {
        m_panning = false;
        unsetCursor();
        return;
    }
    if (!m_editMode || m_drag == Drag::None) return;
    // Read before EndDrag, which resets both.
    const Drag drag = m_drag;
    const int index = m_dragIcon;
    EndDrag();
    // A drop outside the map changes nothing: an existing icon keeps its place and a new one isn't
    // created.
    if (!DropInsideMap(m_geometry, width(), height(), at.x(), at.y())) return;
    if (drag == Drag::Channel) {
        if (!IsValidIndex(m_dragSlot) || !IsValidIndex(m_dragChannel)) return;
        MAP_CHANNEL icon;
        // The IDs identify the channel in the store, while device and channel index g_DeviceTable
        // for drawing, tips and video. Both pairs must name the same channel.
        icon.MAPID = m_currentMap;
        icon.DEVID = g_DeviceTable[m_dragSlot].ID;
        icon.CHNID = g_DeviceTable[m_dragSlot].channels[m_dragChannel].ID;
        icon.device = m_dragSlot;
        icon.channel = m_dragChannel;
        DroppedIconPosition(m_geometry, at.x(), at.y(), &icon.LEFT, &icon.TOP);
        if (!m_ctx.store || m_ctx.store->AddMapChannel(&icon) != 0) {
            StoreFailed();
            return;
        }
        g_MapChannelList.push_back(icon);
        InvalidateMapArea(false);
        return;
    }
    if (index < 0 || index >= int(g_MapChannelList.size())) return;
    MAP_CHANNEL& icon = g_MapChannelList[size_t(index)];
    const MAP_CHANNEL before = icon;
    // Pressed at (300, 200) and released at (340, 190), the icon moves 40 right and 10 up;
    // ClampMapIcon then adjusts the result to the map. A click without movement adds 0 and is
    // stored as well.
    icon.LEFT += at.x() - m_pressPoint.x();
    icon.TOP += at.y() - m_pressPoint.y();
    ClampMapIcon(m_geometry, &icon.LEFT, &icon.TOP);
    if (!m_ctx.store || m_ctx.store->MoveMapChannel(&icon) != 0) {
        icon = before;  // the icon stays where the database has it
        StoreFailed();
        return;
    }
    // The old place must be repainted to remove the icon there, the new one to show it.
    update(IconRect(before));
    update(IconRect(icon));
}

void CEMapDlg::OnLButtonDblClk(QPoint at) {
    if (!InsideMapClickArea(width(), height(), at.x(), at.y())) return;
    const int hit = HitMapIcon(g_MapChannelList, m_geometry, at.x(), at.y());
    if (hit < 0) return;
    const MAP_CHANNEL& icon = g_MapChannelList[size_t(hit)];
    const CHANNEL_INFO& ch = g_DeviceTable[icon.device].channels[icon.channel];
    // Stricter than IsChannelOpen: a channel that is still connecting counts as open there but has
    // no video to show here.
    if (ch.mainConnection.Load() == 0 || ch.state.Load() != kChannelConnected) {
        Message(m_ctx, "Please Connet Channel First!");
        return;
    }
    // One pop-up at a time: the earlier one goes before the next is made, but it stays if the new
    // channel isn't connected.
    delete m_popup.data();
    if (!m_popupFactory) return;
    QWidget* popup = m_popupFactory(this, icon.device, icon.channel);
    if (!popup) return;
    m_popup = popup;
    popup->show();
    // Centred over the page by the pop-up's size after show(): 400 by 300 around (800, 500) puts
    // its corner at (600, 350).
    const QPoint centre = mapToGlobal(rect().center());
    popup->move(centre - QPoint(popup->width() / 2, popup->height() / 2));
}

void CEMapDlg::OnRButtonDown(QPoint at) {
    if (m_rights && !m_rights->CheckUserRight(kRightEMapEdit)) return;
    if (!InsideMapClickArea(width(), height(), at.x(), at.y())) return;
    std::vector<std::pair<int, QString>> items;
    // Without a picture no icon can be hit, but the menu still opens, so a first map can be added
    // from it.
    const int hit = m_loaded ? HitMapIcon(g_MapChannelList, m_geometry, at.x(), at.y()) : -1;
    if (hit >= 0) {
        m_menuIcon = hit;
        // An icon offers a menu in edit mode; outside it a right click there does nothing more.
        if (!m_editMode) return;
        items = {{kCmdDeleteDevice, Tx("Delete Device")}};
    } else if (m_editMode) {
        items = {{kCmdStopEditing, Tx("Stop Editing")}};
    } else {
        items = {{kCmdAddMap, Tx("ADD a new map...")}, {kCmdEditMap, Tx("Edit Map")}, {kCmdDeleteMap, Tx("Delete Map")}};
    }
    // A menu runner set on the page replaces the real menu; both return a command number for
    // OnCommand.
    const int command = m_menuRunner ? m_menuRunner(at, items) : RunMenu(this, at, items);
    OnCommand(command);
}

void CEMapDlg::OnCommand(int command) {
    switch (command) {
        case kCmdDeleteDevice:
            RemoveIcon();
            break;
        case kCmdAddMap:
            OnAddMap();
            break;
        case kCmdEditMap:
        case kCmdStopEditing:
            ToggleEditMode();
            break;
        case kCmdDeleteMap:
            OnDeleteMap();
            break;
        // A dismissed menu arrives as 0 and ends here.
        default:
            break;
    }
}

void CEMapDlg::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) OnLButtonDown(at);
    if (event->button() == Qt::RightButton) OnRButtonDown(at);
}

void CEMapDlg::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(event->position().toPoint());
}

void CEMapDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonUp(event->position().toPoint());
}

void CEMapDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonDblClk(event->position().toPoint());
}

void CEMapDlg::leaveEvent(QEvent* event) {
    // Panning ends when the pointer leaves the page, so the pan cursor doesn't remain. A drag of
    // an icon goes on.
    if (m_panning) {
        m_panning = false;
        unsetCursor();
    }
    CMainPageWidget::leaveEvent(event);
}

void CEMapDlg::keyPressEvent(QKeyEvent* event) {
    // Returning without the base class leaves the event accepted, so Enter and Escape don't travel
    // on to the parent window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) return;
    CMainPageWidget::keyPressEvent(event);
}

// --- layout and drawing ---

void CEMapDlg::Layout() {
    // The tree's width of 230 is also the left edge in MapAreaRect, and PaintMap starts 2 pixels
    // further right; these numbers must change together.
    m_tree->setGeometry(0, 0, 230, height());
    m_addButton->setGeometry(232, 3, 80, 25);
    m_editButton->setGeometry(312, 3, 80, 25);
    m_deleteButton->setGeometry(392, 3, 80, 25);
    m_comboLabel->setGeometry(476, 4, 82, 20);
    m_combo->setGeometry(562, 4, 150, 20);
}

void CEMapDlg::resizeEvent(QResizeEvent* event) {
    CMainPageWidget::resizeEvent(event);
    Layout();
    // Needed even though a reload builds the geometry again: a hidden page or one without maps
    // gets no reload, but its map area must still fit the new size.
    m_geometry = MakeMapGeometry(width(), height(), m_picture.width(), m_picture.height());
    // Only a shown page reloads: a hidden one is reloaded when the main window shows it.
    if (isVisible()) ReloadMaps();
}

void CEMapDlg::PaintMap(QPainter& p) {
    // The area is 4 pixels larger than the view each way. For a view of 400 it covers x 232 to 635
    // and the picture 234 to 633, which leaves a 1 pixel border and a 1 pixel black gap on both
    // sides.
    const QRect area(232, 30, m_geometry.viewWidth + 4, m_geometry.viewHeight + 4);
    p.fillRect(area, fromColorRef(g_SkinControlColor));
    p.fillRect(area.adjusted(1, 1, -1, -1), Qt::black);
    if (!m_loaded) return;
    p.save();
    // Icons near the edge would otherwise be drawn over the border and the rest of the page.
    p.setClipRect(area.adjusted(1, 1, -1, -1));
    const MapGeometry& g = m_geometry;
    // Each axis is decided on its own. A picture 1000 wide in a view of 400 with scrollX 150 shows
    // its columns 150 to 549 from x 234; one that isn't larger is drawn whole, shifted by the
    // offset.
    const QRect source(g.largerX ? g.scrollX : 0, g.largerY ? g.scrollY : 0, g.largerX ? g.viewWidth : g.pictureWidth,
                       g.largerY ? g.viewHeight : g.pictureHeight);
    p.drawPixmap(QPoint(234 + (g.largerX ? 0 : g.offsetX), 32 + (g.largerY ? 0 : g.offsetY)), m_picture, source);
    for (const MAP_CHANNEL& icon : g_MapChannelList) {
        // Icons without a matching device or channel have negative indexes and must be skipped
        // before the device table is consulted.
        if (icon.device < 0 || icon.channel < 0 || MapIconHidden(icon, g_DeviceTable)) continue;
        p.drawPixmap(IconRect(icon).topLeft(), m_icon);
    }
    p.restore();
}

void CEMapDlg::paintEvent(QPaintEvent* event) {
    // Drawn into a back buffer of the page's size, then copied: no flicker while panning or blinking.
    const qreal dpr = devicePixelRatioF();
    // The buffer is measured in device pixels: a page of 800 by 600 at ratio 1.5 needs 1200 by
    // 900. Moving to a screen with another ratio therefore also makes a new one.
    if (m_buffer.size() != size() * dpr) {
        m_buffer = QPixmap(size() * dpr);
        m_buffer.setDevicePixelRatio(dpr);
    }
    {
        // The inner block ends this painter before the buffer is drawn onto the page.
        QPainter b(&m_buffer);
        b.setClipRegion(event->region());
        b.fillRect(rect(), fromColorRef(g_SkinDialogColor));
        PaintMap(b);
    }
    QPainter p(this);
    p.setClipRegion(event->region());
    p.drawPixmap(0, 0, m_buffer);
}

CMainPageWidget* MakeEMapPage(const PageContext& context) {
    SettingsContext ctx = DefaultSettingsContext();
    // Values from the page context replace the defaults where they are given, so the page also
    // works without an engine or a message handler.
    if (context.engine) ctx.store = context.engine;
    if (context.messages) ctx.messages = context.messages;
    auto* page = new CEMapDlg(ctx, context.rights, context.parent);
    // A channel icon's double click shows the channel in the pop-up video window (slot 17).
    liveview::PanelContext panel;
    panel.engine = context.engine;
    panel.rights = context.rights;
    panel.messages = context.messages;
    // The panel context is captured by value, because the page calls this factory long after the
    // function has returned.
    page->SetPopupVideoFactory([panel](QWidget* owner, int slot, int channel) -> QWidget* {
        auto* popup = new liveview::CPopupVideoDlg(panel, owner);
        popup->deviceSlot = slot;
        popup->channelIndex = channel;
        // A pop-up that opens is handed to the page, which deletes it later. One that fails is
        // deleted here, and the null makes the double click end without a window.
        if (popup->Open()) return popup;
        delete popup;
        return nullptr;
    });
    return page;
}
