#pragma once
// The pages as the program makes them, in the test process: the live view and the device page reaching
// it through the hooks the live view installs for the settings pages, over camsim's cameras on loopback,
// the engine on a copy of the shipped database and a recording drive in the test's folder.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTreeWidget>
#include <filesystem>

#include "client/client_pages.h"
#include "client/engine/channel_manager.h"
#include "client/engine/record_settings_guard.h"
#include "client/engine/record_writer.h"
#include "client/liveview/preview_dlg.h"
#include "client/settings/device_dialogs.h"
#include "client/settings/device_manage_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/tests/page_test_support.h"
#include "client/shell/main_pages.h"
#include "client/shell/queued_notify.h"
#include "media/recording_layout.h"
#include "platform/drive_table.h"
#include "tools/camsim/tests/sim_fixture.h"

struct AllRights : IRights {
    bool CheckUserRight(int) override { return true; }
};

// How ClientPagesTest::Start sets the live view up.
struct PageStart {
    bool connectAll = false;  // CONNECT: the start connects every channel
    int savedPane = -1;       // the pane the saved screen shows the channel in
    int port = 0;             // the device's port (0: camera 0's)
    bool silent = false;      // the cameras are silent when the page starts
};

class ClientPagesTest : public SimFixture {
  protected:
    void SetUp() override {
        LoadTestSkin();
        m_dir = MakeTempDir();
        ASSERT_FALSE(m_dir.empty());
        std::filesystem::copy_file(SUITE_APP_DIR "/data.mdb", m_dir + "/data.mdb");
        std::filesystem::create_directories(m_dir + "/D");
        g_DriveTable.Clear();
        g_DriveTable.Set('D', m_dir + "/D");
    }
    void TearDown() override {
        delete m_live;
        m_live = nullptr;
        m_engine.reset();
        SimFixture::TearDown();
        for (auto& d : g_DeviceTable) d = DEVICE_INFO{};
        g_DriveTable.Clear();
        g_RecordDrive = -1;
        RemoveTree(m_dir);
    }

    // Two one-channel cameras; camera 0 is device "Gate" of area "Yard", recorded all day by plan into
    // D: as a stream container; then the live view as the program makes it.
    void Start(const PageStart& how = {}) {
        StartSim(2, 1, "secret");
        EngineDeps deps;
        deps.databasePath = m_dir + "/data.mdb";
        m_engine = std::make_unique<CChannelManager>(deps);
        m_engine->SetNotifyWindow(&m_notify);
        ASSERT_EQ(m_engine->AddArea(0, L"Yard", &m_area), 0);
        auto device = std::make_unique<DEVICE_INFO>();
        CopyWide(device->HOST, L"127.0.0.1");
        CopyWide(device->USER, L"admin");
        CopyWide(device->PASS, L"secret");
        CopyWide(device->NAME, L"Gate");
        device->PORT = how.port ? how.port : Port(0);
        device->CHNM = 1;
        device->AREA = m_area;
        ASSERT_EQ(m_engine->AddDevice(device.get(), &m_slot), 0);
        if (how.savedPane >= 0) {
            ASSERT_EQ(m_engine->SaveCurrentScreen(how.savedPane, g_DeviceTable[m_slot].channels[0].ID), 0);
        }
        FillPlan(&g_DeviceTable[m_slot].channels[0].plan, L'P');  // before the page starts the scheduler
        SYSTEM_SETTINGS s = RecordSettingsCopy();
        s.CONNECT = how.connectAll ? 1 : 0;
        s.PLANREC = 1;
        s.DISK[1] = 1;  // D:
        s.RECTYPE = kRecordFormatStream;
        s.SHOWMODE = 0;
        SetRecordSettings(s);
        if (how.silent) SimFixture::device->Stop();

        PageContext context;
        context.engine = m_engine.get();
        context.rights = &m_rights;
        context.messages = &m_messages;
        m_live = static_cast<liveview::CPreviewDlg*>(MakeClientPage(kPageLiveView, context));
        ASSERT_NE(m_live, nullptr);
    }
    // The device page's context: the live view is the one its page installed for the settings pages.
    SettingsContext Ctx() {
        SettingsContext ctx;
        ctx.store = m_engine.get();
        ctx.messages = &m_messages;
        ctx.dialogs = &m_dialogs;
        ctx.liveView = DefaultSettingsContext().liveView;
        ctx.configPath = m_dir + "/Config.ini";
        return ctx;
    }
    // "Modify Device" on the device's item, with `id`'s field of the dialog set to `text`.
    void ModifyField(int id, const QString& text) {
        CDeviceManageDlg page(Ctx());
        QTreeWidgetItem* item = nullptr;
        for (QTreeWidgetItem* i : AllItems(page.Tree()))
            if (ItemData(i) == 1000 + m_slot) item = i;
        ASSERT_NE(item, nullptr);
        page.Tree()->setCurrentItem(item);
        m_dialogs.Then<CDeviceEditDlg>([id, text](CDeviceEditDlg& d) {
            Control<QLineEdit>(&d, id)->setText(text);
            d.OnOK();
        });
        const int runs = m_dialogs.runs;
        page.OnModifyDevice();
        ASSERT_EQ(m_dialogs.runs, runs + 1);
        ASSERT_TRUE(m_dialogs.steps.empty()) << "the dialog did not open";
    }
    // "Modify Device" with `port` typed into the dialog.
    void ModifyPort(int port) { ModifyField(1048, QString::number(port)); }
    bool Connected() { return g_DeviceTable[m_slot].channels[0].mainConnection.Load() != 0; }
    // The channel records by plan into a file of its folder for `port` ("127.0.0.1-<port>-1").
    bool RecordsAt(int port) {
        const std::shared_ptr<CRecordWriter> w = m_engine->RecordWriter(MakeChannelKey(m_slot, 0));
        const std::string folder = "\\127.0.0.1-" + std::to_string(port) + "-1\\";
        return w && w->IsFileOpen() && w->OpenFilePath().find(folder) != std::string::npos &&
               g_DeviceTable[m_slot].channels[0].recordKind.Load() == kRecordPlan;
    }
    static bool WaitUntil(const std::function<bool()>& done) { return WaitEvents(done, 30000); }

    std::string m_dir;
    CQueuedNotify m_notify;
    AllRights m_rights;
    ScriptedMessages m_messages;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<CChannelManager> m_engine;
    liveview::CPreviewDlg* m_live = nullptr;
    int m_area = -1, m_slot = -1;
};

