#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "client/engine/channel_manager.h"
#include "client/engine/record_settings_guard.h"
#include "client/settings/channel_name_dlg.h"
#include "client/settings/device_dialogs.h"
#include "client/settings/device_manage_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/tests/shown_texts.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "platform/app_folder.h"
#include "platform/text_convert.h"
#include "tools/camsim/tests/sim_fixture.h"

namespace {

void FillDevice(CDeviceEditDlg& d, const char* host, const char* port, const char* channels, const char* name = "") {
    if (Control<QLineEdit>(&d, 1047)->isEnabled()) Control<QLineEdit>(&d, 1047)->setText(host);
    Control<QLineEdit>(&d, 1048)->setText(port);
    Control<QLineEdit>(&d, 1053)->setText(channels);
    Control<QLineEdit>(&d, 1052)->setText(name);
}

std::vector<std::string> Texts(QTreeWidget* tree) {
    std::vector<std::string> out;
    for (QTreeWidgetItem* i : AllItems(tree)) {
        std::string indent;
        for (QTreeWidgetItem* p = i->parent(); p; p = p->parent()) indent += "  ";
        out.push_back(indent + i->text(0).toStdString());
    }
    return out;
}

int SlotOf(const wchar_t* host, int port) {
    for (int s = 0; s < kMaxDevices; ++s)
        if (IsSlotUsed(g_DeviceTable[s]) && std::wstring(g_DeviceTable[s].HOST) == host && g_DeviceTable[s].PORT == port)
            return s;
    return -1;
}

QTreeWidgetItem* DeviceItem(QTreeWidget* tree, int slot) {
    for (QTreeWidgetItem* i : AllItems(tree))
        if (ItemData(i) == kDeviceItemBase + slot) return i;
    return nullptr;
}

// The live view as the device page reaches it, recording what the page asks of it.
struct RecordedLiveView : FakeLiveView {
    std::vector<int> wanted;  // the channels it is connecting or will try again
    std::vector<int> closed, retried;
    std::vector<std::pair<int, int>> opened;  // channel, pane
    int CloseChannel(int, int channel) override {
        closed.push_back(channel);
        return 10 + channel;  // the pane that showed it
    }
    void OpenChannel(int, int channel, int pane) override { opened.emplace_back(channel, pane); }
    std::vector<int> WantedChannels(int) override { return wanted; }
    void RetryChannels(int slot) override { retried.push_back(slot); }
};

class DevicePageTest : public SettingsTest {
  protected:
    // Adds an area through the page with `parent` selected (null: nothing selected).
    void AddArea(CDeviceManageDlg& page, QTreeWidgetItem* parent, const char* name) {
        page.Tree()->setCurrentItem(parent);
        if (!parent) page.Tree()->clearSelection(), page.Tree()->setCurrentItem(nullptr);
        m_dialogs.Then<CAreaEditDlg>([name](CAreaEditDlg& d) {
            Control<QLineEdit>(&d, 1243)->setText(name);
            d.OnOK();
        });
        page.OnAddArea();
    }
};

TEST_F(DevicePageTest, AreasAndDevicesStayInStepWithTheDatabase) {
    CDeviceManageDlg page(Ctx());
    page.resize(1090, 900);
    AddArea(page, nullptr, "Hall");
    ASSERT_EQ(page.Tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* hall = page.Tree()->topLevelItem(0);
    AddArea(page, hall, "Door");
    QTreeWidgetItem* door = hall->child(0);
    ASSERT_NE(door, nullptr);
    page.Tree()->setCurrentItem(door);
    m_dialogs.Then<CDeviceEditDlg>([](CDeviceEditDlg& d) {
        FillDevice(d, "10.0.0.5", "8000", "2");
        d.OnOK();
    });
    page.OnAddDevice();
    EXPECT_EQ(Texts(page.Tree()), (std::vector<std::string>{"Hall", "  Door", "    10.0.0.5:8000 C02"}));
    const int slot = SlotOf(L"10.0.0.5", 8000);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(std::wstring(g_DeviceTable[slot].USER), L"admin");
    EXPECT_EQ(std::wstring(g_DeviceTable[slot].PASS), L"qorbe");

    // The same host and port again: the message shows the port as typed, and the dialog stays open.
    m_dialogs.Then<CDeviceEditDlg>([](CDeviceEditDlg& d) {
        FillDevice(d, "10.0.0.5", "08000", "1");
        d.OnOK();
        EXPECT_FALSE(d.result() == QDialog::Accepted);
    });
    page.OnAddDevice();
    EXPECT_EQ(m_messages.Last(), "10.0.0.5:08000 Equipment already exists!");

    // Edit: a name, and the item's text follows.
    page.Tree()->setCurrentItem(door->child(0));
    m_dialogs.Then<CDeviceEditDlg>([](CDeviceEditDlg& d) {
        EXPECT_FALSE(Control<QLineEdit>(&d, 1047)->isEnabled());  // HOST never changes
        FillDevice(d, "", "8000", "2", "Gate");
        d.OnOK();
    });
    page.OnModifyDevice();
    EXPECT_EQ(door->child(0)->text(0).toStdString(), "10.0.0.5:8000 C02  (Gate)");

    // Rename an area; its own name is refused.
    page.Tree()->setCurrentItem(hall);
    m_dialogs.Then<CAreaEditDlg>([](CAreaEditDlg& d) {
        d.OnOK();  // the name shown is its own
        EXPECT_FALSE(d.result() == QDialog::Accepted);
        Control<QLineEdit>(&d, 1243)->setText("Lobby");
        d.OnOK();
    });
    page.OnModifyArea();
    EXPECT_EQ(m_messages.shown.end()[-1], "The Area already exists!");
    EXPECT_EQ(hall->text(0).toStdString(), "Lobby");

    // After a restart the tree reads the same.
    Restart();
    CDeviceManageDlg again(Ctx());
    EXPECT_EQ(Texts(again.Tree()), (std::vector<std::string>{"Lobby", "  Door", "    10.0.0.5:8000 C02  (Gate)"}));
}

TEST_F(DevicePageTest, MenuCommandsActLikeTheButtons) {
    CDeviceManageDlg page(Ctx());
    m_dialogs.Then<CAreaEditDlg>([](CAreaEditDlg& d) {
        Control<QLineEdit>(&d, 1243)->setText("Yard");
        d.OnOK();
    });
    EXPECT_TRUE(page.OnCommand(8009));
    ASSERT_EQ(page.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(page.Tree()->topLevelItem(0)->text(0).toStdString(), "Yard");
    // 8004-8008 are taken and do nothing; other ids are not the page's.
    for (int id : {8004, 8006, 8008}) EXPECT_TRUE(page.OnCommand(id)) << id;
    for (int id : {7999, 8002, 8012}) EXPECT_FALSE(page.OnCommand(id)) << id;
    EXPECT_EQ(page.Tree()->topLevelItemCount(), 1);
}

TEST_F(DevicePageTest, DeleteSkipsOpenChannelsAndReachesCollapsedAreas) {
    int a = -1, b = -1;
    ASSERT_EQ(m_store->AddArea(0, L"Hall", &a), 0);
    ASSERT_EQ(m_store->AddArea(a, L"Door", &b), 0);
    for (int i = 0; i < 3; ++i) {
        auto d = std::make_unique<DEVICE_INFO>();
        CopyWide(d->HOST, (L"10.0.1." + std::to_wstring(i)).c_str());
        CopyWide(d->USER, L"admin");
        CopyWide(d->PASS, L"x");
        d->CHNM = 1;
        d->AREA = b;
        int slot;
        ASSERT_EQ(m_store->AddDevice(d.get(), &slot), 0);
    }
    CDeviceManageDlg page(Ctx());
    auto devices = [&] {
        std::vector<QTreeWidgetItem*> out;
        for (QTreeWidgetItem* i : AllItems(page.Tree()))
            if (ItemData(i) >= kDeviceItemBase) out.push_back(i);
        return out;
    };
    ASSERT_EQ(devices().size(), 3u);
    // A tick on the area flips every device below it.
    FindAreaItemIn(page.Tree(), a)->setCheckState(0, Qt::Checked);
    for (QTreeWidgetItem* d : devices()) EXPECT_EQ(d->checkState(0), Qt::Checked);
    const int connecting = ItemData(devices()[0]) - kDeviceItemBase;
    g_DeviceTable[connecting].channels[0].state = kChannelConnecting;
    // Collapsed: the ticked devices are still found.
    FindAreaItemIn(page.Tree(), a)->setExpanded(false);
    m_messages.answers = {true};
    page.OnDeleteDevices();
    EXPECT_EQ(m_messages.shown.back(), "Channel region is to close the channel and then removed");
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_EQ(ItemData(devices()[0]) - kDeviceItemBase, connecting);
    // The area with the connecting channel cannot go either.
    page.Tree()->setCurrentItem(FindAreaItemIn(page.Tree(), a));
    page.OnDeleteArea();
    EXPECT_EQ(m_messages.shown.back(), "Channel region is to close the channel and then removed");
    g_DeviceTable[connecting].channels[0].state = kChannelIdle;
    m_messages.answers = {true};
    page.OnDeleteArea();
    EXPECT_EQ(page.Tree()->topLevelItemCount(), 0);
    Restart();
    CDeviceManageDlg again(Ctx());
    EXPECT_EQ(again.Tree()->topLevelItemCount(), 0);
}

TEST_F(DevicePageTest, DeviceIntoACollapsedAreaGetsItsItemAndATopLevelDeviceCanBeEdited) {
    int a = -1, b = -1;
    ASSERT_EQ(m_store->AddArea(0, L"Hall", &a), 0);
    ASSERT_EQ(m_store->AddArea(a, L"Door", &b), 0);
    auto d = std::make_unique<DEVICE_INFO>();
    CopyWide(d->HOST, L"10.0.2.1");
    CopyWide(d->USER, L"admin");
    CopyWide(d->PASS, L"x");
    d->CHNM = 1;
    d->AREA = -1;
    int top = -1;
    ASSERT_EQ(m_store->AddDevice(d.get(), &top), 0);
    CDeviceManageDlg page(Ctx());
    FindAreaItemIn(page.Tree(), a)->setExpanded(false);
    // Add into Door (inside the collapsed Hall) through the dialog's area list.
    page.Tree()->setCurrentItem(FindAreaItemIn(page.Tree(), a));
    m_dialogs.Then<CDeviceEditDlg>([](CDeviceEditDlg& dlg) {
        FillDevice(dlg, "10.0.2.2", "80", "1");
        Control<QComboBox>(&dlg, 1244)->setCurrentIndex(1);
        dlg.OnOK();
    });
    page.OnAddDevice();
    EXPECT_EQ(FindAreaItemIn(page.Tree(), b)->childCount(), 1);
    // The top-level device: edited, and it stays at the top level.
    QTreeWidgetItem* topItem = nullptr;
    for (int i = 0; i < page.Tree()->topLevelItemCount(); ++i)
        if (ItemData(page.Tree()->topLevelItem(i)) == kDeviceItemBase + top) topItem = page.Tree()->topLevelItem(i);
    ASSERT_NE(topItem, nullptr);
    page.Tree()->setCurrentItem(topItem);
    m_dialogs.Then<CDeviceEditDlg>([](CDeviceEditDlg& dlg) {
        FillDevice(dlg, "", "81", "1", "Roof");
        dlg.OnOK();
    });
    page.OnModifyDevice();
    EXPECT_EQ(m_dialogs.runs, 2);
    EXPECT_EQ(g_DeviceTable[top].PORT, 81);
    EXPECT_EQ(g_DeviceTable[top].AREA, -1);
    EXPECT_EQ(topItem->text(0).toStdString(), "10.0.2.1:81 C01  (Roof)");
    // A top-level area with Modify Device: nothing; a sub-area: the message.
    m_messages.shown.clear();
    page.Tree()->setCurrentItem(FindAreaItemIn(page.Tree(), a));
    page.OnModifyDevice();
    EXPECT_TRUE(m_messages.shown.empty());
    page.Tree()->setCurrentItem(FindAreaItemIn(page.Tree(), b));
    page.OnModifyDevice();
    EXPECT_EQ(m_messages.Last(), "Select the device you want to modify!");
}

TEST_F(DevicePageTest, BusyStoreAndChannelCountChangeAndFullTable) {
    int a = -1;
    ASSERT_EQ(m_store->AddArea(0, L"Hall", &a), 0);
    CDeviceManageDlg page(Ctx());
    page.Tree()->setCurrentItem(FindAreaItemIn(page.Tree(), a));
    ASSERT_TRUE(m_store->TrySetWriteGuard());
    m_dialogs.Then<CDeviceEditDlg>([](CDeviceEditDlg& d) {
        FillDevice(d, "10.0.3.1", "80", "1");
        d.OnOK();
    });
    page.OnAddDevice();
    EXPECT_EQ(m_messages.Last(), "The database is busy, please try again later!");
    m_store->ClearWriteGuard();
    m_dialogs.Then<CDeviceEditDlg>([](CDeviceEditDlg& d) {
        FillDevice(d, "10.0.3.1", "80", "2");
        d.OnOK();
    });
    page.OnAddDevice();
    const int slot = SlotOf(L"10.0.3.1", 80);
    ASSERT_GE(slot, 0);
    // A connecting channel blocks a channel-count change but not other edits.
    g_DeviceTable[slot].channels[1].state = kChannelConnecting;
    page.Tree()->setCurrentItem(FindAreaItemIn(page.Tree(), a)->child(0));
    m_dialogs.Then<CDeviceEditDlg>([](CDeviceEditDlg& d) {
        FillDevice(d, "", "80", "4");
        d.OnOK();
        EXPECT_FALSE(d.result() == QDialog::Accepted);
        FillDevice(d, "", "80", "2", "Kept");
        d.OnOK();
    });
    page.OnModifyDevice();
    EXPECT_EQ(m_messages.Last(), "Change channels, stop all connections to the device channel, try again!");
    EXPECT_EQ(g_DeviceTable[slot].CHNM, 2);
    EXPECT_EQ(std::wstring(g_DeviceTable[slot].NAME), L"Kept");
    g_DeviceTable[slot].channels[1].state = kChannelIdle;
    // A full table is refused before anything is written.
    for (int s = 0; s < kMaxDevices; ++s)
        if (!IsSlotUsed(g_DeviceTable[s])) CopyWide(g_DeviceTable[s].HOST, L"filler");
    m_dialogs.Then<CDeviceEditDlg>([](CDeviceEditDlg& d) {
        FillDevice(d, "10.0.3.9", "80", "1");
        d.OnOK();
        EXPECT_FALSE(d.result() == QDialog::Accepted);
    });
    page.OnAddDevice();
    EXPECT_EQ(m_messages.Last(), "The device table is full!");
    for (int s = 0; s < kMaxDevices; ++s)
        if (std::wstring(g_DeviceTable[s].HOST) == L"filler") g_DeviceTable[s].HOST[0] = 0;
}

// The port is a whole number from 1 to 65535, in both modes of the dialog: any other text is refused
// with a message naming the field, the dialog stays open and the device's row stays as it was (in
// memory, in the database and in the tree). Blanks around the digits are allowed.
TEST_F(DevicePageTest, APortThatIsNotAWholeNumberIsRefusedInBothModes) {
    const char* refused = "Port must be a whole number from 1 to 65535!";
    const struct {
        const char* port;
        int stored;  // 0: refused
    } cases[] = {
        {"127.0.0.12", 0}, {"37778x", 0}, {"3777.8", 0}, {"0", 0},     {"65536", 0},      {"-1", 0},
        {"+80", 0},        {"8 0", 0},    {"   ", 0},    {"99999999999", 0},              {" 80 ", 80},
        {"37777", 37777},  {"65535", 65535},             {"1", 1},
    };
    int area = -1;
    ASSERT_EQ(m_store->AddArea(0, L"Hall", &area), 0);
    const int edited = AddDeviceRow(*m_store, L"10.0.8.1", 8000, L"x", 1, area);
    ASSERT_GE(edited, 0);
    CDeviceManageDlg page(Ctx());
    auto storedPort = [&](int slot) {
        CDbRecordset rs(m_store->GetDbConnection());
        if (!rs.Open("select [PORT] from DEVICE where [ID] = ?", 1, {g_DeviceTable[slot].ID}) || rs.IsEOF())
            return -1;
        return rs.GetInt("PORT");
    };
    int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("port \"") + c.port + "\"");
        // Add.
        const std::string host = "10.0.8." + std::to_string(++n);
        bool accepted = false;
        m_messages.shown.clear();
        page.Tree()->setCurrentItem(FindAreaItemIn(page.Tree(), area));
        m_dialogs.Then<CDeviceEditDlg>([&](CDeviceEditDlg& d) {
            FillDevice(d, host.c_str(), c.port, "1");
            d.OnOK();
            accepted = d.result() == QDialog::Accepted;
        });
        page.OnAddDevice();
        EXPECT_EQ(accepted, c.stored != 0) << "add";
        EXPECT_EQ(m_messages.Last(), c.stored ? "" : refused) << "add";
        int added = -1;
        for (int s = 0; s < kMaxDevices; ++s)
            if (IsSlotUsed(g_DeviceTable[s]) && std::wstring(g_DeviceTable[s].HOST) == Utf8ToWide(host))
                added = s;
        if (c.stored) {
            ASSERT_GE(added, 0) << "add";
            EXPECT_EQ(g_DeviceTable[added].PORT, c.stored) << "add";
            EXPECT_EQ(storedPort(added), c.stored) << "add";
        } else {
            EXPECT_EQ(added, -1) << "add: a row was stored";
        }
        // Edit.
        accepted = false;
        m_messages.shown.clear();
        page.Tree()->setCurrentItem(DeviceItem(page.Tree(), edited));
        m_dialogs.Then<CDeviceEditDlg>([&](CDeviceEditDlg& d) {
            FillDevice(d, "", c.port, "1", "Edited");
            d.OnOK();
            accepted = d.result() == QDialog::Accepted;
        });
        page.OnModifyDevice();
        EXPECT_EQ(accepted, c.stored != 0) << "edit";
        EXPECT_EQ(m_messages.Last(), c.stored ? "" : refused) << "edit";
        const int port = c.stored ? c.stored : 8000;
        EXPECT_EQ(g_DeviceTable[edited].PORT, port) << "edit";
        EXPECT_EQ(storedPort(edited), port) << "edit";
        EXPECT_EQ(std::wstring(g_DeviceTable[edited].NAME), c.stored ? L"Edited" : L"") << "edit";
        EXPECT_EQ(DeviceItem(page.Tree(), edited)->text(0).toStdString(),
                  "10.0.8.1:" + std::to_string(port) + " C01" + (c.stored ? "  (Edited)" : ""))
            << "edit";
        // Back as it was for the next case.
        if (c.stored) {
            auto d = std::make_unique<DEVICE_INFO>(g_DeviceTable[edited]);
            d->PORT = 8000;
            d->NAME[0] = 0;
            ASSERT_EQ(m_store->ModifyDevice(edited, static_cast<const DEVICE_INFO*>(d.get())), 0);
            page.Refresh();
        }
    }
}

// "Modify Device" with a new port, user name or password closes every channel the live view has of the
// device, whether open, logging in or waiting for its next try, and opens them again with the row as it
// is now, each in its pane (the channels the edit removed excepted), with the device's start-up channels:
// none may reach the camera where it no longer is, or log in with an account the row no longer holds.
// Names and passwords are compared as typed. With the address and the account as they were, the
// channels waiting for their next try are only tried at once; with "connect all devices" (CONNECT 1)
// the device's start-up channels open too, as after a start: a device whose channels the user closed to
// change their count is open again, its new channels with it.
TEST_F(DevicePageTest, ModifyDeviceClosesAndReopensEveryChannelTheLiveViewHas) {
    using Opened = std::vector<std::pair<int, int>>;
    const Opened all{{0, 10}, {1, 11}, {2, 12}};
    const struct {
        const char* name;
        const char *port, *channels, *user, *password;
        int open, connecting;  // channel indexes, -1 for none
        std::vector<int> wanted, closed;
        Opened opened;
        bool retried;
        int connectAll;  // CONNECT
        bool startup;    // the device's start-up channels are opened
    } cases[] = {
        {"moved: open, logging in, waiting", "8080", "4", "admin", "x", 0, 1, {2}, {0, 1, 2}, all, false, 0,
         true},
        {"moved, a waiting channel removed", "8080", "2", "admin", "x", -1, -1, {1, 3}, {1, 3}, Opened{{1, 11}},
         false, 0, true},
        {"not moved, new password", "80", "4", "admin", "X", 0, 1, {2}, {0, 1, 2}, all, false, 0, true},
        {"not moved, new user name", "80", "4", "Admin", "x", 0, 1, {2}, {0, 1, 2}, all, false, 0, true},
        {"not moved, same account", "80", "4", "admin", "x", 0, 1, {2}, {}, Opened{}, true, 0, false},
        {"moved, CONNECT 1", "8080", "4", "admin", "x", 0, 1, {2}, {0, 1, 2}, all, false, 1, true},
        {"not moved, same account, CONNECT 1", "80", "4", "admin", "x", 0, 1, {2}, {}, Opened{}, true, 1,
         true},
        {"not moved, more channels, CONNECT 1", "80", "6", "admin", "x", -1, -1, {}, {}, Opened{}, true, 1,
         true},
        {"not moved, more channels, CONNECT 0", "80", "6", "admin", "x", -1, -1, {}, {}, Opened{}, true, 0,
         false},
    };
    const SYSTEM_SETTINGS before = RecordSettingsCopy();
    int area = -1;
    ASSERT_EQ(m_store->AddArea(0, L"Hall", &area), 0);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SYSTEM_SETTINGS s = before;
        s.CONNECT = c.connectAll;
        SetRecordSettings(s);
        const std::wstring host = L"10.0.6." + std::to_wstring(++n);
        const int slot = AddDevice(host.c_str(), L"", 4, area);
        ASSERT_GE(slot, 0);
        CHANNEL_INFO* channels = g_DeviceTable[slot].channels;
        if (c.open >= 0) channels[c.open].mainConnection = 5;
        if (c.connecting >= 0) channels[c.connecting].state = kChannelConnecting;
        RecordedLiveView live;
        live.wanted = c.wanted;
        SettingsContext ctx = Ctx();
        ctx.liveView = &live;
        CDeviceManageDlg page(ctx);
        page.Tree()->setCurrentItem(DeviceItem(page.Tree(), slot));
        m_dialogs.Then<CDeviceEditDlg>([&c](CDeviceEditDlg& d) {
            FillDevice(d, "", c.port, c.channels);
            Control<QLineEdit>(&d, 1050)->setText(c.user);
            Control<QLineEdit>(&d, 1051)->setText(c.password);
            d.OnOK();
        });
        page.OnModifyDevice();
        EXPECT_EQ(m_messages.Last(), "");
        EXPECT_EQ(std::wstring(g_DeviceTable[slot].PASS), Utf8ToWide(c.password));
        EXPECT_EQ(g_DeviceTable[slot].CHNM, std::atoi(c.channels));
        EXPECT_EQ(live.closed, c.closed);
        EXPECT_EQ(live.opened, c.opened);
        EXPECT_EQ(live.retried, c.retried ? std::vector<int>{slot} : std::vector<int>{});
        EXPECT_EQ(live.startupOpened, c.startup ? std::vector<int>{slot} : std::vector<int>{});
        if (c.open >= 0) channels[c.open].mainConnection = 0;
        if (c.connecting >= 0) channels[c.connecting].state = kChannelIdle;
    }
    SetRecordSettings(before);
}

// The live view as the engine's channels see it: a close disconnects, an open logs in at once.
struct EngineLiveView : FakeLiveView {
    explicit EngineLiveView(CChannelManager& engine) : engine(engine) {}
    int CloseChannel(int slot, int channel) override {
        engine.DisconnectChannel(slot, channel);
        return -1;
    }
    void OpenChannel(int slot, int channel, int) override { engine.ConnectChannel(slot, channel); }
    CChannelManager& engine;
};

// The camera's password changed and its connection dropped: the network library reconnects with the
// account of its first login, and the camera refuses it. The new password typed in "Modify Device" ends
// that connection, and the channel logs in with the new one.
TEST_F(DevicePageTest, ANewPasswordEndsTheLibrarysReconnectWithTheOldOne) {
    m_store.reset();  // the engine owns the store here
    EngineDeps deps;
    deps.databasePath = m_dbPath;
    auto engine = std::make_unique<CChannelManager>(deps);
    SimWorld world;
    auto camera = StartLoopbackCameras(&world, 1, 1, "old-pass");
    ASSERT_TRUE(camera);
    int area = -1;
    ASSERT_EQ(engine->AddArea(0, L"Hall", &area), 0);
    uint16_t port = 0;
    {
        std::lock_guard lock(world.lock);
        port = static_cast<uint16_t>(world.cameras[0].port);
    }
    const int slot = AddDeviceRow(*engine, L"127.0.0.1", port, L"old-pass", 1, area);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(engine->ConnectChannel(slot, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return camera->Connections(0) > 0; }));
    {
        std::lock_guard lock(world.lock);
        world.cameras[0].password = "new-pass";
    }
    camera->DropConnections(0);
    ASSERT_TRUE(WaitUntil([&] { return camera->Connections(0) == 0; }));

    EngineLiveView live(*engine);
    SettingsContext ctx = Ctx();
    ctx.store = engine.get();
    ctx.liveView = &live;
    {
        CDeviceManageDlg page(ctx);
        page.Tree()->setCurrentItem(DeviceItem(page.Tree(), slot));
        m_dialogs.Then<CDeviceEditDlg>([](CDeviceEditDlg& dlg) {
            Control<QLineEdit>(&dlg, 1051)->setText("new-pass");
            dlg.OnOK();
        });
        page.OnModifyDevice();
    }
    EXPECT_TRUE(WaitUntil([&] { return camera->Connections(0) > 0; }))
        << "the library still logs in with the old password";
    EXPECT_NE(g_DeviceTable[slot].channels[0].mainConnection.Load(), 0);
    engine->DisconnectChannel(slot, 0);
    camera->Stop();
    engine.reset();
}

// A device added while the client runs, by "Add Device" or by the LAN search's ">>", opens as the start
// opens devices: every channel with "connect all devices", none without (only saved panes open then, and
// none names a new row).
TEST_F(DevicePageTest, ADeviceAddedWhileRunningOpensAsTheStartOpensIt) {
    const struct {
        const char* name;
        bool found;  // added by ">>" from the search list, else by "Add Device"
        int connectAll;
    } cases[] = {
        {"Add Device, connect all", false, 1},
        {"Add Device, saved panes only", false, 0},
        {">>, connect all", true, 1},
        {">>, saved panes only", true, 0},
    };
    int area = -1;
    ASSERT_EQ(m_store->AddArea(0, L"Hall", &area), 0);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SYSTEM_SETTINGS s = RecordSettingsCopy();
        s.CONNECT = c.connectAll;
        SetRecordSettings(s);
        FakeLiveView live;
        SettingsContext ctx = Ctx();
        ctx.liveView = &live;
        CDeviceManageDlg page(ctx);
        page.Tree()->setCurrentItem(FindAreaItemIn(page.Tree(), area));
        std::vector<std::string> hosts;
        if (c.found) {
            hosts = {"10.0.9." + std::to_string(++n), "10.0.9." + std::to_string(++n)};
            CSkinListCtrl* list = page.FoundList();
            list->setRowCount(int(hosts.size()));
            for (int r = 0; r < list->rowCount(); ++r) {
                list->setItem(r, kColCheck, new QTableWidgetItem);
                list->item(r, kColCheck)->setCheckState(Qt::Checked);
                list->setItem(r, kColIp, new QTableWidgetItem(QString::fromStdString(hosts[r])));
                list->setItem(r, kColPort, new QTableWidgetItem("80"));
            }
            page.OnAddFoundDevices();
        } else {
            hosts = {"10.0.9." + std::to_string(++n)};
            m_dialogs.Then<CDeviceEditDlg>([&hosts](CDeviceEditDlg& d) {
                FillDevice(d, hosts[0].c_str(), "80", "2");
                d.OnOK();
            });
            page.OnAddDevice();
        }
        std::vector<int> added;
        for (const std::string& host : hosts) {
            added.push_back(SlotOf(Utf8ToWide(host).c_str(), 80));
            ASSERT_GE(added.back(), 0) << host;
        }
        EXPECT_EQ(live.startupOpened, c.connectAll ? added : std::vector<int>{});
    }
}

// A deleted device or area takes the channels the live view still waits to try again with it.
TEST_F(DevicePageTest, DeletingDevicesAndAreasEndsTheirChannelsInTheLiveView) {
    int a = -1;
    ASSERT_EQ(m_store->AddArea(0, L"Hall", &a), 0);
    const int first = AddDevice(L"10.0.7.1", L"", 1, a);
    AddDevice(L"10.0.7.2", L"", 1, a);
    RecordedLiveView live;
    SettingsContext ctx = Ctx();
    ctx.liveView = &live;
    CDeviceManageDlg page(ctx);
    DeviceItem(page.Tree(), first)->setCheckState(0, Qt::Checked);
    page.OnDeleteDevices();
    EXPECT_FALSE(IsSlotUsed(g_DeviceTable[first]));
    EXPECT_EQ(live.forgotten, 1);
    page.Tree()->setCurrentItem(FindAreaItemIn(page.Tree(), a));
    page.OnDeleteArea();
    EXPECT_EQ(page.Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(live.forgotten, 2);
}

TEST_F(DevicePageTest, WithoutADatabaseAnAreaIsNotAdded) {
    m_store.reset();
    m_store = std::make_unique<CWidgetStore>();  // never opened
    CDeviceManageDlg page(Ctx());
    AddArea(page, nullptr, "Hall");
    EXPECT_EQ(m_messages.Last(), "Add Area failed!");
    EXPECT_EQ(page.Tree()->topLevelItemCount(), 0);
}

TEST_F(DevicePageTest, ChannelNames) {
    int a = -1;
    ASSERT_EQ(m_store->AddArea(0, L"Hall", &a), 0);
    const int slot = AddDevice(L"192.168.1.20", L"", 4, a);
    ASSERT_GE(slot, 0);
    CChannelNameDlg dlg(Ctx());
    dlg.resize(520, 360);
    dlg.show();
    QTreeWidgetItem* device = FindAreaItemIn(dlg.Tree(), a)->child(0);
    EXPECT_EQ(device->text(0).toStdString(), "192.168.1.20:80");
    QTreeWidgetItem* third = device->child(2);
    auto* edit = Control<QLineEdit>(&dlg, 1237);
    dlg.OnConfig();  // nothing picked yet: nothing happens
    EXPECT_TRUE(m_messages.shown.empty());
    dlg.OnTreeClick(third);
    EXPECT_EQ(edit->text().toStdString(), "Channel 03");
    edit->setText(QString(30, 'n'));
    dlg.OnConfig();
    EXPECT_EQ(third->text(0), QString(30, 'n'));
    edit->setText(QString(31, 'n'));
    dlg.OnConfig();
    EXPECT_EQ(m_messages.Last(), "Name of Channel too long!");
    EXPECT_EQ(third->text(0), QString(30, 'n'));
    {
        CDbRecordset rs(m_store->GetDbConnection());
        ASSERT_TRUE(rs.Open("select [NAME] from CHANNEL where [ID] = ?", 1, {g_DeviceTable[slot].channels[2].ID}));
        EXPECT_EQ(rs.GetWideText("NAME"), std::wstring(30, L'n'));
    }
    edit->setText("");
    dlg.OnConfig();
    EXPECT_EQ(third->text(0).toStdString(), "Channel 03");
    SaveScreenshot(&dlg, "channel_name_dialog");
}

// Config stores under the highlighted channel: moving the highlight with the keys brings that channel's
// name into the edit, so a name typed for one channel never lands on another.
TEST_F(DevicePageTest, ChannelNameFollowsTheHighlight) {
    int a = -1;
    ASSERT_EQ(m_store->AddArea(0, L"Hall", &a), 0);
    const int slot = AddDevice(L"192.168.1.20", L"", 4, a);
    ASSERT_GE(slot, 0);
    CChannelNameDlg dlg(Ctx());
    dlg.resize(520, 360);
    dlg.show();
    QTreeWidgetItem* device = FindAreaItemIn(dlg.Tree(), a)->child(0);
    auto* edit = Control<QLineEdit>(&dlg, 1237);
    dlg.OnTreeClick(device->child(2));
    edit->setText("Porch");
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.Tree(), &down);
    ASSERT_EQ(dlg.Tree()->currentItem(), device->child(3));
    EXPECT_EQ(edit->text().toStdString(), "Channel 04");
    edit->setText("Yard");
    dlg.OnConfig();
    EXPECT_EQ(device->child(2)->text(0).toStdString(), "Channel 03");
    EXPECT_EQ(device->child(3)->text(0).toStdString(), "Yard");
    EXPECT_EQ(std::wstring(g_DeviceTable[slot].channels[2].NAME), L"");
    EXPECT_EQ(std::wstring(g_DeviceTable[slot].channels[3].NAME), L"Yard");
    // Up onto the device item: nothing to store under.
    for (int i = 0; i < 4; ++i) {
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QCoreApplication::sendEvent(dlg.Tree(), &up);
    }
    ASSERT_EQ(dlg.Tree()->currentItem(), device);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(Control<QWidget>(&dlg, 1026)->isEnabled());
}

// The label showing `text`, or null.
QLabel* LabelShowing(QWidget* dialog, const QString& text) {
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->text() == text && l->isVisibleTo(dialog)) return l;
    return nullptr;
}

// Each field's label stands on the field's row, to its left, inside the dialog and wide enough for its text.
void ExpectLabelsBesideFields(QWidget* dialog, const std::vector<std::pair<QString, int>>& labelled) {
    for (const auto& [text, id] : labelled) {
        const QLabel* label = LabelShowing(dialog, text);
        if (!label) {
            ADD_FAILURE() << "no label shows " << text.toStdString();
            continue;
        }
        const QWidget* field = Control<QWidget>(dialog, id);
        const QRect l(label->mapTo(dialog, QPoint(0, 0)), label->size());
        const QRect f(field->mapTo(dialog, QPoint(0, 0)), field->size());
        EXPECT_LT(l.right(), f.left()) << text.toStdString();
        EXPECT_TRUE(l.center().y() >= f.top() && l.center().y() <= f.bottom()) << text.toStdString();
        EXPECT_TRUE(dialog->rect().contains(l)) << text.toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(text), l.width()) << text.toStdString() << " is cut";
    }
}

// The buttons stand inside the dialog, below every field.
void ExpectButtonsBelowFields(QWidget* dialog, std::initializer_list<int> buttons, int lastField) {
    const QWidget* field = Control<QWidget>(dialog, lastField);
    const int fieldsBottom = field->mapTo(dialog, QPoint(0, field->height())).y();
    for (int id : buttons) {
        const QWidget* b = Control<QWidget>(dialog, id);
        EXPECT_TRUE(b->isVisibleTo(dialog)) << id;
        EXPECT_TRUE(dialog->rect().contains(b->geometry())) << id;
        EXPECT_GE(b->y(), fieldsBottom) << id;
    }
}

TEST_F(DevicePageTest, DeviceDialogsShowTheirFieldsLabelled) {
    int a = -1;
    ASSERT_EQ(m_store->AddArea(0, L"Hall", &a), 0);
    CDeviceEditDlg dlg(Ctx());
    dlg.SetParams(a, -1);
    dlg.show();
    Control<QLineEdit>(&dlg, 1047)->setText("192.168.1.64");
    Control<QLineEdit>(&dlg, 1052)->setText("Front door");
    SaveScreenshot(&dlg, "device_dialog");
    EXPECT_EQ(Control<QLabel>(&dlg, 1286)->text().toStdString(), "Add Device");
    ExpectLabelsBesideFields(&dlg, {{"IP or Domain name:", 1047},
                                    {"Port:", 1048},
                                    {"User Name:", 1050},
                                    {"Password:", 1051},
                                    {"Name:", 1052},
                                    {"Channel:", 1053},
                                    {"Area:", 1244}});
    ExpectButtonsBelowFields(&dlg, {1, 1021}, 1244);
    EXPECT_EQ(Control<QLineEdit>(&dlg, 1048)->text().toStdString(), "80");
    EXPECT_EQ(Control<QLineEdit>(&dlg, 1050)->text().toStdString(), "admin");
    EXPECT_EQ(Control<QLineEdit>(&dlg, 1051)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QLineEdit>(&dlg, 1053)->text().toStdString(), "1");
    EXPECT_EQ(Control<QComboBox>(&dlg, 1244)->currentText().toStdString(), "Hall");
    EXPECT_FALSE(Control<QWidget>(&dlg, 1040)->isVisible()) << "the type list stays hidden";

    // Edit mode: the host, which cannot change, is drawn disabled, unlike the fields that can.
    const int slot = AddDeviceRow(*m_store, L"192.168.1.64", 37777, L"x", 4, a, L"Front door");
    ASSERT_GE(slot, 0);
    CDeviceEditDlg edit(Ctx());
    edit.SetParams(a, slot);
    edit.show();
    const QImage shot = SaveScreenshot(&edit, "device_dialog_edit");
    EXPECT_EQ(Control<QLabel>(&edit, 1286)->text().toStdString(), "Edit Device");
    EXPECT_FALSE(Control<QLineEdit>(&edit, 1047)->isEnabled());
    // Inside each field, past its text: its background.
    const auto background = [&](int id) {
        const QWidget* f = Control<QWidget>(&edit, id);
        return QColor(shot.pixel(f->mapTo(&edit, QPoint(f->width() - 4, f->height() / 2))));
    };
    EXPECT_NE(background(1047), background(1048)) << "the disabled host looks like the port beside it";
    for (int id : {1048, 1050, 1051, 1052, 1053}) EXPECT_EQ(background(id), background(1048)) << id;

    CAreaEditDlg area(Ctx());
    area.SetParams(-1, a);
    area.show();
    SaveScreenshot(&area, "area_dialog");
    EXPECT_EQ(Control<QLabel>(&area, 1286)->text().toStdString(), "Add Area");
    ExpectLabelsBesideFields(&area, {{"Area Name:", 1243}, {"Parent Area:", 1288}});
    ExpectButtonsBelowFields(&area, {1, 1021}, 1288);
    EXPECT_EQ(Control<QLineEdit>(&area, 1288)->text().toStdString(), "Hall");
    EXPECT_TRUE(Control<QLineEdit>(&area, 1288)->isReadOnly());

    CCheckInfoDlg account;
    account.show();
    SaveScreenshot(&account, "account_dialog");
    ExpectLabelsBesideFields(&account, {{"Account:", 1388}, {"Password:", 1328}});
    ExpectButtonsBelowFields(&account, {1, 3}, 1328);
    EXPECT_NE(LabelShowing(&account, "Please input the device's account and password."), nullptr);
}

// With the shipped language file in the program folder the three dialogs show no English, and every
// field's label is its Chinese entry beside its field.
TEST_F(DevicePageTest, DeviceDialogsInChinese) {
    const std::string language = g_AppFolder + "/langchn.dat";
    std::filesystem::copy_file(SUITE_SOURCE_DIR "/client/data/langchn.dat", language,
                               std::filesystem::copy_options::overwrite_existing);
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove(path); }
    } removeAfter{language};
    int a = -1;
    ASSERT_EQ(m_store->AddArea(0, L"大厅", &a), 0);  // the user's own name, in Chinese too
    CDeviceEditDlg dlg(Ctx());
    dlg.SetParams(a, -1);
    dlg.show();
    SaveScreenshot(&dlg, "device_dialog_chinese");
    EXPECT_EQ(EnglishTexts(&dlg).join(" | ").toStdString(), "");
    ExpectLabelsBesideFields(&dlg, {{"IP或域名：", 1047},
                                    {"端口：", 1048},
                                    {"用户名：", 1050},
                                    {"密码：", 1051},
                                    {"名称：", 1052},
                                    {"通道：", 1053},
                                    {"区域：", 1244}});

    CAreaEditDlg area(Ctx());
    area.SetParams(-1, a);
    area.show();
    EXPECT_EQ(EnglishTexts(&area).join(" | ").toStdString(), "");

    CCheckInfoDlg account;
    account.show();
    SaveScreenshot(&account, "account_dialog_chinese");
    EXPECT_EQ(EnglishTexts(&account).join(" | ").toStdString(), "");
    ExpectLabelsBesideFields(&account, {{"帐号：", 1388}, {"密码：", 1328}});
}

}  // namespace
