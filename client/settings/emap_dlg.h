#pragma once
// The "EMap" page: the device tree on the left, a map picture with channel icons on the right. Icons
// are placed by dragging channels from the tree in edit mode, moved and removed there, blink while their
// channel raises a linked alarm, and open the channel's video on a double click.
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "client/settings/emap_geometry.h"
#include "client/settings/settings_hooks.h"
#include "client/shell/page_widgets.h"

#include "client/shell/controls/info_tip.h"
class CSkinButton;
class CSkinComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CEMapDlg : public CMainPageWidget {
    Q_OBJECT
public:
    // Opens the pop-up video of a channel as a window owned by `owner`; the page deletes it.
    using PopupVideoFactory = std::function<QWidget*(QWidget* owner, int slot, int channel)>;
    // Runs a pop-up menu of (command, text) items at a point of the page; the chosen command or 0.
    using MenuRunner = std::function<int(QPoint at, const std::vector<std::pair<int, QString>>& items)>;

    CEMapDlg(const SettingsContext& ctx, IRights* rights, QWidget* parent = nullptr);
    ~CEMapDlg() override;

    // IMainPage: what the main window calls.
    void FillDeviceTree() override;
    void ReloadMaps() override;
    void ClosePopupVideo() override;

    bool LoadMapPicture(const QString& path);
    void FillMapCombo();
    void InvalidateMapArea(bool erase);
    void OnAddMap();
    void OnDeleteMap();
    void ToggleEditMode();
    void RemoveIcon();
    void OnBlinkTimer();
    void OnMapSelected(int index);
    // The tree's drag of `item` starts (only in edit mode); false when nothing is dragged.
    bool OnTreeBeginDrag(QTreeWidgetItem* item, QPoint at = QPoint());
    void OnLButtonDown(QPoint at);
    void OnMouseMove(QPoint at);
    void OnLButtonUp(QPoint at);
    void OnLButtonDblClk(QPoint at);
    void OnRButtonDown(QPoint at);
    void OnCommand(int command);

    void SetPopupVideoFactory(PopupVideoFactory factory) { m_popupFactory = std::move(factory); }
    void SetMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }

    // What tests look at.
    QTreeWidget* Tree() const { return m_tree; }
    CSkinComboBox* MapCombo() const { return m_combo; }
    const MapGeometry& Geometry() const { return m_geometry; }
    int CurrentMap() const { return m_currentMap; }
    bool EditMode() const { return m_editMode; }
    bool PictureLoaded() const { return m_loaded; }
    bool Panning() const { return m_panning; }
    bool Dragging() const { return m_drag != Drag::None; }
    const QTimer& BlinkTimer() const { return m_blinkTimer; }
    QWidget* PopupVideo() const { return m_popup; }
    QLabel* DragImage() const { return m_dragImage; }
    static QString MapFolder();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Drag { None, Channel, Icon };
    QRect MapAreaRect() const;  // the area InvalidateMapArea repaints
    QRect IconRect(const MAP_CHANNEL& icon) const;
    void SelectMap(int index);  // makes g_MapList[index] current: icons, picture, combo entry
    void ClearPicture();
    void ShowDragImage(QPoint topLeft);
    void EndDrag();
    void StoreFailed();
    void Layout();
    void PaintMap(QPainter& p);

    SettingsContext m_ctx;
    IRights* m_rights;
    QTreeWidget* m_tree;
    CSkinButton *m_addButton, *m_editButton, *m_deleteButton;
    CSkinComboBox* m_combo;
    QLabel* m_comboLabel;
    QPointer<CInfoTipWnd> m_tip;  // a pop-up of the page's window, which may delete it first
    QLabel* m_dragImage;
    QTimer m_blinkTimer;
    QPixmap m_icon, m_picture, m_buffer;
    QCursor m_panCursor;
    MapGeometry m_geometry;
    int m_currentMap = -1;
    bool m_loaded = false;
    bool m_editMode = false;
    Drag m_drag = Drag::None;
    int m_dragSlot = -1, m_dragChannel = -1, m_dragIcon = -1;
    QPoint m_pressPoint, m_lastPoint;
    bool m_panning = false;
    int m_menuIcon = -1;
    QPointer<QWidget> m_popup;
    PopupVideoFactory m_popupFactory;
    MenuRunner m_menuRunner;
    std::array<bool, 128> m_areaExpanded{};
    std::array<bool, 128> m_deviceExpanded{};
};

// The "EMap" page as the main window's page factory builds it.
CMainPageWidget* MakeEMapPage(const PageContext& context);
