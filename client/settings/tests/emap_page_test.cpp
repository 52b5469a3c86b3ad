// The e-map page on a copy of the shipped database: maps and icons against their MAINMAP and SUBMAP rows,
// the rights check, store failures, blinking and panning.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <filesystem>

#include "client/settings/emap_add_dlg.h"
#include "client/settings/emap_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "db/db_connection.h"

namespace {

// Drives the e-map page by calling its mouse and menu handlers with page coordinates, then
// compares three things that must agree: the database rows, the picture files in the map folder
// and the global lists g_MapList and g_MapChannelList. Dialogs and menus are answered by scripts,
// so a handler runs to its end without a user. Icons are placed in edit mode, while deleting a
// map, blinking, panning and opening video are tested outside it. The rights stub counts how often
// it is asked and answers with whatever the test has set.
struct FakeRights : IRights {
    bool grant = true;
    int asked = 0;
    bool CheckUserRight(int right) override {
        ++asked;
        // A request for another right fails the test but still gets the configured answer, so the
        // page carries on.
        EXPECT_EQ(right, 7);
        return grant;
    }
};

// Holds the SUBMAP columns the tests check. The defaulted comparison lets a whole list of rows be
// compared in one expectation.
struct IconRow {
    int mapID, devID, chnID, left, top;
    bool operator==(const IconRow&) const = default;
};

// Sets up one device with four channels and a 500 x 400 picture for each test. No device is
// contacted: tests that need a connected or alarming channel write the state into g_DeviceTable
// themselves.
class EMapPageTest : public SettingsTest {
  protected:
    void SetUp() override {
        // The base class has to run first, because m_store and m_dir are used below.
        SettingsTest::SetUp();
        auto d = std::make_unique<DEVICE_INFO>();
        CopyWide(d->HOST, L"10.0.7.1");
        CopyWide(d->NAME, L"Yard");
        CopyWide(d->USER, L"admin");
        CopyWide(d->PASS, L"x");
        d->PORT = 8000;
        d->CHNM = 4;
        d->AREA = -1;
        d->TYPE = 1;
        ASSERT_EQ(m_store->AddDevice(d.get(), &m_slot), 0);
        // PictureFiles counts whatever lies in the map folder, so files left there by an earlier
        // run would spoil the counts.
        QDir(EMapFolder()).removeRecursively();
        m_picture = QString::fromStdString(m_dir) + "/plan.BMP";
        MakePicture(m_picture, 500, 400, QColor(200, 220, 200));
    }
    void TearDown() override {
        QDir(EMapFolder()).removeRecursively();
        g_MapList.clear();
        g_MapChannelList.clear();
        SettingsTest::TearDown();
    }
    static QString EMapFolder() { return CEMapDlg::MapFolder(); }
    static void MakePicture(const QString& path, int w, int h, QColor colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        // Draws a dark green line down every 50th column, starting at 0. A test that samples the
        // background colour must therefore pick a point between the lines.
        for (int x = 0; x < w; x += 50) for (int y = 0; y < h; ++y) image.setPixelColor(x, y, Qt::darkGreen);
        ASSERT_TRUE(image.save(path, "BMP"));
    }
    std::unique_ptr<CEMapDlg> MakePage() {
        auto page = std::make_unique<CEMapDlg>(Ctx(), &m_rights);
        page->resize(1000, 700);
        // The runner records the offered items and returns m_menuAnswer at once, so a test sets
        // the answer before its right click and can inspect the menu straight after.
        page->SetMenuRunner([this](QPoint, const std::vector<std::pair<int, QString>>& items) {
            m_menus.push_back(items);
            return m_menuAnswer;
        });
        page->show();
        return page;
    }
    void AddMap(CEMapDlg& page, const char* name, const QString& picture) {
        // The script is queued before OnAddMap, which runs the dialog and would otherwise find no
        // answer. Nothing is asserted about the outcome, so the same helper serves the tests in
        // which adding must fail.
        m_dialogs.Then<CAddMapDlg>([name, picture](CAddMapDlg& d) {
            Control<QLineEdit>(&d, 1436)->setText(name);
            d.TakePictureFile(picture);
            d.OnOK();
        });
        page.OnAddMap();
    }
    // Finds the device's tree item by its data value, kDeviceItemBase plus the slot, and returns
    // the child at the channel index. The result is null if the device is not in the tree.
    QTreeWidgetItem* ChannelItem(CEMapDlg& page, int channel) {
        for (QTreeWidgetItem* item : AllItems(page.Tree()))
            if (ItemData(item) == kDeviceItemBase + m_slot) return item->child(channel);
        return nullptr;
    }
    std::vector<IconRow> Icons() {
        std::vector<IconRow> rows;
        CDbRecordset rs(m_store->GetDbConnection());
        // Ordering by rowid returns the icons in the order they were dropped, which the list
        // comparisons rely on. Reading the table instead of g_MapChannelList shows what was really
        // stored.
        rs.Open("select * from SUBMAP order by rowid");
        for (; !rs.IsEOF(); rs.MoveNext())
            rows.push_back({rs.GetInt("MAPID"), rs.GetInt("DEVID"), rs.GetInt("CHNID"), rs.GetInt("LEFT"), rs.GetInt("TOP")});
        return rows;
    }
    int MapRows() {
        CDbRecordset rs(m_store->GetDbConnection());
        rs.Open("select * from MAINMAP");
        return rs.GetRecordCount();
    }
    int PictureFiles() { return int(QDir(EMapFolder()).entryList(QDir::Files).size()); }
    // Drags channel `channel` from the tree and drops it at `at`.
    void DropChannel(CEMapDlg& page, int channel, QPoint at) {
        // Needs edit mode, since the drag is refused outside it. The assertion then leaves only
        // this helper, not the calling test.
        ASSERT_TRUE(page.OnTreeBeginDrag(ChannelItem(page, channel), QPoint(100, 100)));
        page.OnMouseMove(at);
        page.OnLButtonUp(at);
    }

    // Index of the device in g_DeviceTable, filled in by AddDevice; it is not the database ID that
    // the icon rows store.
    int m_slot = -1;
    QString m_picture;
    FakeRights m_rights;
    int m_menuAnswer = 0;
    std::vector<std::vector<std::pair<int, QString>>> m_menus;
};

TEST_F(EMapPageTest, AddDragMoveRemoveAndDeleteKeepTheRowsInStep) {
    auto page = MakePage();
    AddMap(*page, "Ground floor", m_picture);
    ASSERT_EQ(g_MapList.size(), 1u);
    EXPECT_EQ(MapRows(), 1);
    EXPECT_EQ(PictureFiles(), 1);
    EXPECT_TRUE(page->PictureLoaded());
    EXPECT_TRUE(page->BlinkTimer().isActive());
    EXPECT_EQ(page->MapCombo()->currentText().toStdString(), "Ground floor");
    const int mapID = g_MapList[0].ID;
    const int devID = g_DeviceTable[m_slot].ID;
    const int chn0 = g_DeviceTable[m_slot].channels[0].ID, chn1 = g_DeviceTable[m_slot].channels[1].ID;

    // Outside edit mode nothing drags.
    EXPECT_FALSE(page->OnTreeBeginDrag(ChannelItem(*page, 0)));
    page->ToggleEditMode();
    // With the map combo and this button disabled, the current map cannot be switched from them in
    // the middle of an edit.
    EXPECT_FALSE(Control<QWidget>(page.get(), 1055)->isEnabled());
    EXPECT_FALSE(page->MapCombo()->isEnabled());
    // The 500 x 400 picture is centred in the 764 x 666 view.
    const MapGeometry& g = page->Geometry();
    // Half of the free space on each axis: (764 - 500) / 2 = 132 and (666 - 400) / 2 = 133.
    EXPECT_EQ(g.offsetX, 132);
    EXPECT_EQ(g.offsetY, 133);
    DropChannel(*page, 0, {500, 300});
    DropChannel(*page, 1, {880, 580});  // near the corner: pulled back into the map area
    // An icon is stored by its top left corner, 16 pixels left of and above the drop point: 500,
    // 300 becomes 484, 284. The second drop would give 864, 564 and is limited to 830, 531.
    EXPECT_EQ(Icons(), (std::vector<IconRow>{{mapID, devID, chn0, 484, 284},
                                             {mapID, devID, chn1, 830, 531}}));
    // A drop outside the map stores nothing; the same channel twice is refused when the drag starts.
    ASSERT_TRUE(page->OnTreeBeginDrag(ChannelItem(*page, 2)));
    page->OnLButtonUp({100, 300});
    EXPECT_FALSE(page->OnTreeBeginDrag(ChannelItem(*page, 0)));
    EXPECT_EQ(m_messages.Last(), "Already exist!");
    EXPECT_EQ(Icons().size(), 2u);

    // Moving the first icon by (+40, -30).
    page->OnLButtonDown({490, 290});
    EXPECT_TRUE(page->Dragging());
    EXPECT_TRUE(page->DragImage()->isVisible());
    page->OnMouseMove({530, 260});
    page->OnLButtonUp({530, 260});
    EXPECT_FALSE(page->DragImage()->isVisible());
    EXPECT_EQ(Icons()[0], (IconRow{mapID, devID, chn0, 524, 254}));
    SaveScreenshot(page.get(), "emap_edit");

    // Right click on the second icon: "Delete Device".
    m_menuAnswer = 4001;
    const QPoint second(g_MapChannelList[1].LEFT + 10, g_MapChannelList[1].TOP + 10);
    page->OnRButtonDown(second);
    ASSERT_EQ(m_menus.size(), 1u);
    // In edit mode a right click on an icon offers this single item; outside edit mode the map
    // menu has three.
    ASSERT_EQ(m_menus[0].size(), 1u);
    EXPECT_EQ(m_menus[0][0].second.toStdString(), "Delete Device");
    EXPECT_EQ(Icons(), (std::vector<IconRow>{{mapID, devID, chn0, 524, 254}}));
    EXPECT_EQ(g_MapChannelList.size(), 1u);

    // Delete Map from the menu outside edit mode: the row and the picture go, the icon row stays.
    page->ToggleEditMode();
    m_menuAnswer = 4005;
    page->OnRButtonDown({700, 100});
    EXPECT_EQ(m_menus.back().size(), 3u);
    EXPECT_EQ(MapRows(), 0);
    EXPECT_EQ(PictureFiles(), 0);
    EXPECT_TRUE(g_MapList.empty());
    EXPECT_FALSE(page->PictureLoaded());
    EXPECT_EQ(Icons().size(), 1u);

    // A map added after the delete inherits no icon of the deleted one.
    AddMap(*page, "Ground floor", m_picture);
    ASSERT_EQ(g_MapList.size(), 1u);
    // The deleted map's icon row is still in SUBMAP, so a reused ID would attach that icon to the
    // new map.
    EXPECT_NE(g_MapList[0].ID, mapID);
    EXPECT_TRUE(g_MapChannelList.empty());
    // Reading the maps again from the database proves that the empty list was not just a matter of
    // what was in memory.
    page->ReloadMaps();
    EXPECT_TRUE(g_MapChannelList.empty());

    // Both map changes are logged.
    CDbRecordset rs(m_store->GetDbConnection());
    rs.Open("select * from LOGS where TYPE = 2 and EVENT = 8 and ABOUT = 'Ground floor' order by ID");
    std::vector<std::string> contents;
    for (; !rs.IsEOF(); rs.MoveNext()) contents.push_back(rs.GetText("CONTENT") + "/" + rs.GetText("ABOUT"));
    EXPECT_EQ(contents, (std::vector<std::string>{"ADD a new map.../Ground floor", "Delete Map/Ground floor",
                                                  "ADD a new map.../Ground floor"}));
}

// Sends real mouse events to the tree's viewport instead of calling the handlers, which covers the
// way from the tree's own drag start to the page's drop.
TEST_F(EMapPageTest, AChannelDraggedWithTheMouseFromTheTreeLandsWhereItIsReleased) {
    auto page = MakePage();
    AddMap(*page, "Mouse", m_picture);
    page->ToggleEditMode();
    QTreeWidgetItem* item = ChannelItem(*page, 1);
    // The item must be scrolled into view, or the centre of its rectangle could lie outside the
    // visible viewport and the press would miss it.
    page->Tree()->scrollToItem(item);
    QWidget* viewport = page->Tree()->viewport();
    const QPoint start = page->Tree()->visualItemRect(item).center();
    Press(viewport, start);
    // The first step is small but, at 10 + 5 = 15 pixels, still beyond Qt's default drag start
    // distance of 10, so the tree begins the drag.
    for (QPoint p : {start + QPoint(10, 5), QPoint(300, 200), QPoint(500, 300)}) Move(viewport, p);
    EXPECT_TRUE(page->DragImage()->isVisible());
    // The events go to the viewport, so the page point 500, 300 is converted to its coordinates.
    // The icon must then land at 484, 284, as it does when the handlers are called directly.
    const QPoint drop = viewport->mapFrom(page.get(), QPoint(500, 300));
    Move(viewport, drop);
    Release(viewport, drop);
    EXPECT_FALSE(page->Dragging());
    ASSERT_EQ(Icons().size(), 1u);
    EXPECT_EQ(Icons()[0].left, 484);
    EXPECT_EQ(Icons()[0].top, 284);
}

TEST_F(EMapPageTest, TheAddMapDialogRefusesWhatCannotBeStored) {
    // The entry is put straight into the global list without a database row, which is enough for
    // the dialog's check for duplicate names.
    g_MapList.push_back(MAP_INFO{});
    CopyWide(g_MapList[0].NAME, L"Hall");
    // The cases fix two limits: names are compared with regard to case, so HALL is accepted beside
    // Hall, and 31 characters fit while 32 are too many.
    struct Case {
        const char* name;
        bool picture;
        const char* message;  // null: accepted
    } cases[] = {
        {"", true, "The map name can't for empty!"},
        {"Roof", false, "You have not load any map file!"},
        {"Hall", true, "The map name is already exist!"},
        {"HALL", true, nullptr},
        {"A name of thirty-two characters!", true, "The map name is too long!"},
        {"A name of thirty-one characters", true, nullptr},
    };
    for (const Case& c : cases) {
        CAddMapDlg dialog(Ctx());
        dialog.show();
        Control<QLineEdit>(&dialog, 1436)->setText(c.name);
        Control<QLineEdit>(&dialog, 1437)->setText("/typed/by/hand.bmp");  // never read
        if (c.picture) dialog.TakePictureFile(m_picture);
        // Offered last on purpose: it must not replace a bitmap already taken, and in the Roof
        // case it must not count as a loaded picture.
        dialog.TakePictureFile(QString::fromStdString(m_dir) + "/plan.png");  // not a bmp: ignored
        // Cleared before OnOK, so an accepted case is recognised by Last() returning an empty
        // text.
        m_messages.shown.clear();
        dialog.OnOK();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.message == nullptr) << c.name;
        EXPECT_EQ(m_messages.Last(), c.message ? c.message : "") << c.name;
        if (!c.message) {
            EXPECT_EQ(dialog.PicturePath(), m_picture);
        }
    }
}

// Pictures whose header promises more than the file holds, or more than the page can show, are refused
// before they are decoded: no map row, no copy in the map folder, the import message.
TEST_F(EMapPageTest, TruncatedAndOversizedPicturesAreRefused) {
    QFile good(m_picture);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray valid = good.readAll();  // 500 x 400, 32 bits, 54-byte headers
    // Copies the valid file, optionally cut to its first `keep` bytes, and overwrites four bytes
    // at `at` in little-endian order, as bitmap headers store numbers. The value 4000, 0x0FA0, is
    // written as A0 0F 00 00. The four bytes must lie within the copy that is kept.
    auto patched = [&](int at, quint32 value, int keep = -1) {
        QByteArray bytes = keep < 0 ? valid : valid.left(keep);
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    // Each entry damages one aspect of a good file. The picture takes 54 + 500 * 400 * 4 = 800054
    // bytes and one row takes 2000. The 70-byte case has 16 bytes of pixel data for a declared
    // 8000 * 4000 * 4 = 128000000. The first entry is unharmed, to show that the refusals come
    // from the damage.
    struct Case {
        const char* what;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        {"the picture as written", valid, true},
        {"70 bytes declaring 8000 x 4000",
         patched(22, 4000, 70).replace(18, 4, QByteArray("\x40\x1f\0\0", 4)), false},
        {"pixel data cut short by one row", valid.left(valid.size() - 500 * 4), false},
        {"9000 pixels wide", patched(18, 9000), false},
        {"9000 rows, top down", patched(22, quint32(-9000)), false},
        {"run-length data of 1 KB as 5000 x 5000",
         patched(30, 1, 1024)
             .replace(18, 8, QByteArray("\x88\x13\0\0\x88\x13\0\0", 8))
             .replace(34, 4, QByteArray(4, 0)),
         false},
        {"pixel data offset past the end", patched(10, quint32(valid.size() + 10)), false},
        {"no bitmap signature", QByteArray("PK").append(valid.mid(2)), false},
    };
    auto page = MakePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QString::fromStdString(m_dir) + "/case.bmp";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        // Closing writes out the buffered bytes; the page opens the file by its path and must find
        // it complete.
        file.close();
        // Counts are taken afresh for each case, so the expectations measure the change made by
        // this import alone.
        const int rows = MapRows(), files = PictureFiles();
        m_messages.shown.clear();
        AddMap(*page, "Case", path);
        EXPECT_EQ(MapRows(), rows + (c.accepted ? 1 : 0));
        EXPECT_EQ(PictureFiles(), files + (c.accepted ? 1 : 0));
        EXPECT_EQ(page->PictureLoaded(), c.accepted);
        EXPECT_EQ(m_messages.Last(),
                  c.accepted ? "" : "Failed to import the map, the map may no longer exist!");
        if (c.accepted) {
            m_menuAnswer = 4005;  // delete it again, so the next case's name is free
            page->OnRButtonDown({700, 100});
        }
    }
}

TEST_F(EMapPageTest, FailedWritesKeepNothingAndTellTheUser) {
    auto page = MakePage();
    AddMap(*page, "Kept", m_picture);
    ASSERT_EQ(g_MapList.size(), 1u);
    page->ToggleEditMode();
    DropChannel(*page, 0, {500, 300});
    ASSERT_EQ(Icons().size(), 1u);
    // A copy, not a reference: it keeps the original position for comparison after the page has
    // tried to move the icon.
    const MAP_CHANNEL icon = g_MapChannelList[0];
    page->ToggleEditMode();

    // From here until ClearWriteGuard the store's writes fail. The tables themselves are checked
    // after the guard is lifted.
    ASSERT_TRUE(m_store->TrySetWriteGuard());
    AddMap(*page, "Lost", m_picture);
    EXPECT_EQ(m_messages.Last(), "Failed to add the map!");
    EXPECT_EQ(g_MapList.size(), 1u);
    EXPECT_EQ(PictureFiles(), 1);  // the copied picture was removed again
    EXPECT_EQ(page->MapCombo()->count(), 1);

    page->ToggleEditMode();
    page->OnLButtonDown({icon.LEFT + 5, icon.TOP + 5});
    // A drag of 60 pixels to the right, from 5 to 65 inside the icon's left edge. When the save
    // fails, the position in memory must go back as well, so that list and row still agree.
    page->OnLButtonUp({icon.LEFT + 65, icon.TOP + 5});
    EXPECT_EQ(m_messages.Last(), "The map could not be saved!");
    EXPECT_EQ(g_MapChannelList[0].LEFT, icon.LEFT);
    m_menuAnswer = 4001;
    // Hits the icon because the failed move left it in its old place. The failed delete must keep
    // its list entry too.
    page->OnRButtonDown({icon.LEFT + 5, icon.TOP + 5});
    EXPECT_EQ(g_MapChannelList.size(), 1u);
    page->ToggleEditMode();

    m_menuAnswer = 4005;
    page->OnRButtonDown({700, 100});
    EXPECT_EQ(m_messages.Last(), "Failed to delete the map!");
    EXPECT_EQ(g_MapList.size(), 1u);
    EXPECT_EQ(PictureFiles(), 1);  // the picture stays with its row
    m_store->ClearWriteGuard();
    EXPECT_EQ(MapRows(), 1);
    EXPECT_EQ(Icons().size(), 1u);
}

TEST_F(EMapPageTest, RefusedRightsLeaveButtonsAndRightClickWithoutEffect) {
    auto page = MakePage();
    m_rights.grant = false;
    Control<QAbstractButton>(page.get(), 1055)->click();
    Control<QAbstractButton>(page.get(), 1054)->click();
    page->OnRButtonDown({700, 300});
    // One question for each of the two buttons and one for the right click; the refusal comes
    // before a dialog or menu opens.
    EXPECT_EQ(m_rights.asked, 3);
    EXPECT_EQ(m_dialogs.runs, 0);
    EXPECT_FALSE(page->EditMode());
    EXPECT_TRUE(m_menus.empty());
    m_rights.grant = true;
    Control<QAbstractButton>(page.get(), 1054)->click();
    EXPECT_TRUE(page->EditMode());
    EXPECT_EQ(Control<QAbstractButton>(page.get(), 1054)->text().toStdString(), "Stop Editing");
}

TEST_F(EMapPageTest, AnIconBlinksWhileItsChannelAlarmsAndTheHiddenPhaseIsNotDrawn) {
    auto page = MakePage();
    AddMap(*page, "Alarm", m_picture);
    page->ToggleEditMode();
    DropChannel(*page, 0, {400, 300});
    DropChannel(*page, 1, {600, 300});
    page->ToggleEditMode();
    DEVICE_INFO& d = g_DeviceTable[m_slot];
    CHANNEL_INFO& ch = d.channels[0];
    // Samples a point 16 pixels inside the icon. If the icon is hidden, the picture's fill colour
    // shows there.
    auto iconPixel = [&](const QImage& shot, int i) {
        return shot.pixelColor(g_MapChannelList[i].LEFT + 16, g_MapChannelList[i].TOP + 16);
    };
    const QColor background(200, 220, 200);

    // An alarm without the e-map bit, or with the device's alarm switch off, does not blink.
    ch.alarmMark = 1;
    d.SETALARM = 1;
    page->OnBlinkTimer();
    EXPECT_EQ(g_MapChannelList[0].blink, 0);
    // The value 2 links motion alarms to the e-map. Blinking needs three things together: this
    // bit, a set alarmMark and the device's SETALARM switch.
    ch.ALARMMD = 2;
    d.SETALARM = 0;
    page->OnBlinkTimer();
    EXPECT_EQ(g_MapChannelList[0].blink, 0);

    d.SETALARM = 1;
    page->OnBlinkTimer();
    EXPECT_EQ(g_MapChannelList[0].blink, 1);
    EXPECT_EQ(g_MapChannelList[1].blink, 0);
    // One picture proves both sides: icon 0 is in its hidden phase, while icon 1, whose channel
    // has no alarm, is still drawn.
    QImage shot = SaveScreenshot(page.get(), "emap_icons_one_hidden");
    EXPECT_EQ(iconPixel(shot, 0), background);
    EXPECT_NE(iconPixel(shot, 1), background);
    page->OnBlinkTimer();
    EXPECT_EQ(g_MapChannelList[0].blink, 0);
    page->OnBlinkTimer();
    // The alarm clears while hidden: drawn again, the flag stays for the next alarm.
    ch.alarmMark = 0;
    page->OnBlinkTimer();
    // The flag alone does not hide an icon. Painting also depends on the alarm still being active,
    // so the icon cannot stay invisible after the alarm ends.
    EXPECT_EQ(g_MapChannelList[0].blink, 1);
    shot = page->grab().toImage();
    EXPECT_NE(iconPixel(shot, 0), background);
    // Takes the e-map linkage out of the global device table again before teardown.
    ch.ALARMMD = 0;
}

TEST_F(EMapPageTest, ALargePicturePansWithinItsEdgesAndALeaveEndsPanning) {
    const QString big = QString::fromStdString(m_dir) + "/big.bmp";
    MakePicture(big, 1000, 500, QColor(180, 180, 230));  // wider than the 764-pixel view, lower than 666
    auto page = MakePage();
    AddMap(*page, "Big", big);
    EXPECT_TRUE(page->Geometry().largerX);
    EXPECT_FALSE(page->Geometry().largerY);
    page->OnLButtonDown({600, 300});
    EXPECT_TRUE(page->Panning());
    page->OnMouseMove({500, 200});  // 100 left, 100 up
    // The picture follows the mouse: 600 - 500 = 100 pixels. Vertically it stays at 0, because 500
    // rows fit into a view of 666.
    EXPECT_EQ(page->Geometry().scrollX, 100);
    EXPECT_EQ(page->Geometry().scrollY, 0);
    page->OnMouseMove({0, 200});
    // The mouse is now 600 pixels left of the press, but scrolling stops where the picture's right
    // edge meets the view: 1000 - 764 = 236.
    EXPECT_EQ(page->Geometry().scrollX, 1000 - 764);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(page.get(), &leave);
    EXPECT_FALSE(page->Panning());
    // Were panning still on, this move to the right would scroll back from 236.
    page->OnMouseMove({600, 200});
    EXPECT_EQ(page->Geometry().scrollX, 1000 - 764);
    SaveScreenshot(page.get(), "emap_panned");
}

TEST_F(EMapPageTest, DoubleClickOpensThePopupOnlyForAConnectedChannel) {
    auto page = MakePage();
    std::vector<std::pair<int, int>> opened;
    page->SetPopupVideoFactory([&opened](QWidget* owner, int slot, int channel) {
        opened.emplace_back(slot, channel);
        auto* w = new QWidget(owner, Qt::Window);
        w->resize(200, 150);
        return w;
    });
    AddMap(*page, "Door", m_picture);
    page->ToggleEditMode();
    DropChannel(*page, 3, {500, 300});
    page->ToggleEditMode();
    page->OnLButtonDblClk({490, 290});
    EXPECT_EQ(m_messages.Last(), "Please Connet Channel First!");
    EXPECT_TRUE(opened.empty());
    CHANNEL_INFO& ch = g_DeviceTable[m_slot].channels[3];
    // The connection is faked in the table, because no device answers here. Both fields are put
    // back at the end, so teardown does not find a channel marked as connected.
    ch.mainConnection = 77;
    ch.state = kChannelConnected;
    page->OnLButtonDblClk({490, 290});
    page->OnLButtonDblClk({490, 290});  // the second replaces the first
    EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{m_slot, 3}, {m_slot, 3}}));
    ASSERT_NE(page->PopupVideo(), nullptr);
    page->ClosePopupVideo();
    EXPECT_EQ(page->PopupVideo(), nullptr);
    EXPECT_FALSE(page->BlinkTimer().isActive());
    ch.mainConnection = 0;
    ch.state = kChannelIdle;
}

TEST_F(EMapPageTest, APathOutsideTheMapFolderLoadsNothingAndDeleteRemovesOnlyTheRow) {
    const QString outside = QString::fromStdString(m_dir) + "/outside.bmp";
    MakePicture(outside, 100, 100, Qt::red);
    MAP_INFO map;
    CopyWide(map.NAME, L"Odd");
    CopyWide(map.PATH, L"../outside.bmp");
    // Writing through the store bypasses the add dialog and its copy into the map folder, which is
    // how the row gets a path pointing out of that folder.
    ASSERT_EQ(m_store->AddMap(&map), 0);
    auto page = MakePage();
    page->ReloadMaps();
    EXPECT_EQ(m_messages.Last(), "Failed to import the map, the map may no longer exist!");
    EXPECT_FALSE(page->PictureLoaded());
    // The map stays selected although its picture was refused, so the user can still delete it
    // from the menu.
    EXPECT_EQ(page->CurrentMap(), map.ID);
    m_menuAnswer = 4005;
    page->OnRButtonDown({700, 100});
    EXPECT_EQ(MapRows(), 0);
    EXPECT_TRUE(QFile::exists(outside));
}

}  // namespace
