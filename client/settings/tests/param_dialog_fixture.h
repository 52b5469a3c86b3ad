/*
 * Gives each test a stored device and a camera whose replies come from the fixture's own members.
 * SetUp fills the store and routes the camera's reads to Answer, which builds each block from
 * those members. A test sets the members first, then drives the dialog through Login and Show,
 * which wait for its jobs, and checks the pages, the written records or Logs. A reply changed
 * later shows only after the dialog reads that block again.
 */
#pragma once
// The parameter dialog on a copy of the shipped database, against the scripted camera: one device
// "Gate" at 10.0.5.1:80 with two channels in area "Hall", and the blocks that camera reports.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "client/settings/param_pages.h"
#include "client/settings/tests/param_fake_sdk.h"
#include "client/settings/tests/param_test_util.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "platform/background_work.h"

class ParamDialogTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ASSERT_EQ(m_store->AddArea(0, L"Hall", &m_area), 0);
        m_slot = AddDevice(L"10.0.5.1", 80, L"Gate");
        m_sdk.onGet = [this](int command, void* buffer, int size) { return Answer(command, buffer, size); };
        // Hue is left out, so its slider stays hidden. The resolution bits include both values
        // Answer reports, 720P and 4, so each stream finds its own in its list.
        m_sdk.attr = {QV_FEATURE_FLIP | QV_FEATURE_MIRROR | QV_FEATURE_SCENE | QV_FEATURE_INFRARED |
                          QV_FEATURE_POWER_FREQUENCY,
                      (1 << QV_RESOLUTION_720P) | 1,
                      1 << 4,
                      25,
                      {}};
        // Taken after the area and device are added, so the rows logged for them stay out of Logs.
        m_logBase = ParamLogRows(*m_store).size();
    }
    void TearDown() override {
        // A dialog's jobs may still run on their own thread: they end before the scripted camera goes.
        EXPECT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10)));
        SettingsTest::TearDown();
    }
    // The dialog's log rows (the store logs its own changes with the same type and event).
    std::vector<ParamLogRow> Logs() {
        auto rows = ParamLogRows(*m_store);
        // The min keeps the erase inside the list: with a base of 2 and 3 rows one row is left,
        // and with fewer rows than the base the result is empty.
        rows.erase(rows.begin(),
                   rows.begin() + static_cast<std::ptrdiff_t>(std::min(m_logBase, rows.size())));
        return rows;
    }
    // Needs m_area, so the area must be stored first. Returns the index into g_DeviceTable.
    int AddDevice(const wchar_t* host, int port, const wchar_t* name) {
        auto d = std::make_unique<DEVICE_INFO>();
        CopyWide(d->HOST, host);
        CopyWide(d->NAME, name);
        CopyWide(d->USER, L"admin");
        CopyWide(d->PASS, L"x");
        d->PORT = port;
        d->CHNM = 2;
        d->AREA = m_area;
        int slot = -1;
        EXPECT_EQ(m_store->AddDevice(d.get(), &slot), 0);
        return slot;
    }
    // The device row's port as the database holds it; -1 when it cannot be read.
    int StoredPort(int slot) {
        CDbRecordset rs(m_store->GetDbConnection());
        if (rs.Open("select [PORT] from DEVICE where [ID] = ?", 1, {g_DeviceTable[slot].ID}) != 1) return -1;
        int port = 0;
        rs.GetFieldValue("PORT", port);
        return port;
    }
    // The scripted camera's blocks.
    int Answer(int command, void* buffer, int size) {
        // Reads come from the dialog's job thread, so a test that changes an answer while one may
        // run takes this lock too.
        std::lock_guard<std::mutex> g(m_answerLock);
        // Like a refused read, a size mismatch returns -1 and leaves the caller's buffer
        // untouched.
        auto put = [&](const auto& record) {
            if (size != static_cast<int>(sizeof record)) return -1;
            std::memcpy(buffer, &record, sizeof record);
            return 0;
        };
        const auto refused = m_refusedReads.find(command);
        if (refused != m_refusedReads.end()) return -1;
        switch (command) {
            case QV_CFG_DEVICE_INFO: {
                QV_DEVICE_INFO info{};
                std::snprintf(info.model, sizeof info.model, "%s", m_model.c_str());
                return put(info);
            }
            case QV_CFG_IMAGE:
                return put(m_image);
            case QV_CFG_FLIP:
                return put(QV_FLIP_CFG{1, 0, 2});
            case QV_CFG_INFRARED:
                return put(QV_INFRARED_CFG{2});
            case QV_CFG_VIDEO_ENCODE: {
                // The caller names the stream in the buffer itself, so it is read before put
                // overwrites it.
                const int stream = static_cast<QV_VIDEO_ENCODE_CFG*>(buffer)->stream;
                return put(stream == 1 ? QV_VIDEO_ENCODE_CFG{0, 1, 2048, 25, 50, 0, 2}
                                       : QV_VIDEO_ENCODE_CFG{0, 0, 384, 20, 50, 1, 4});
            }
            case QV_CFG_RESOLUTION: {
                const int stream = static_cast<QV_RESOLUTION_CFG*>(buffer)->stream;
                return put(QV_RESOLUTION_CFG{0, stream, stream == 1 ? QV_RESOLUTION_720P : 4});
            }
            case QV_CFG_POWER_FREQUENCY:
                return put(QV_POWER_FREQUENCY_CFG{50});
            case QV_CFG_AUDIO_ENCODE: {
                const int stream = static_cast<QV_AUDIO_ENCODE_CFG*>(buffer)->stream;
                // Both streams report m_mainCodec. With 2, the main stream's two-entry list has no
                // selection while the sub stream's three-entry list selects index 2.
                return put(QV_AUDIO_ENCODE_CFG{1, stream, 1, m_mainCodec});
            }
            case QV_CFG_AUDIO_INPUT:
                return put(QV_AUDIO_INPUT_CFG{QV_AUDIO_INPUT_LINE});
            case QV_CFG_OSD: {
                QV_OSD_CFG osd{};
                osd.timeShown = 1;
                std::snprintf(osd.name, sizeof osd.name, "Front door");
                // A marker outside the fields the page edits: a write must carry it back
                // unchanged.
                osd.reserved[5] = 0x5A;
                return put(osd);
            }
            case QV_CFG_NETWORK:
                return put(m_network);
            case QV_CFG_MOTION_AREA: {
                auto* a = static_cast<QV_MOTION_AREA_CFG*>(buffer);
                const int n = a->area;
                // Only area 1 is on, with sensitivity 90; the others have 10. The page shows these
                // as 75 and 0.
                return put(
                    QV_MOTION_AREA_CFG{1, n, n == 1, n == 1 ? 90 : 10, 10 * n, 20, n == 3 ? 0 : 40, 30});
            }
            case QV_CFG_PTZ_SERIAL:
                return put(QV_PTZ_SERIAL_CFG{1, 3, m_baud, 8, 2, 2});
            case QV_CFG_ALARM_INPUT:
                return put(QV_ALARM_INPUT_CFG{1, 0});
            default:
                return -1;
        }
    }
    // Shown at once because Qt reports children of a hidden window as not visible. With no parent,
    // the unique_ptr is the sole owner.
    std::unique_ptr<CDeviceParamDlg> MakeDialog() {
        auto dlg = std::make_unique<CDeviceParamDlg>(Ctx(), m_sdk, nullptr, 1280);
        dlg->resize(1000, 620);
        dlg->show();
        return dlg;
    }
    bool Settle(CDeviceParamDlg& dlg) {
        return WaitUntil([&] { return !dlg.Busy(); });
    }
    // The channel counts from 0, so 1 opens "Channel 02". It checks only that the dialog settles,
    // not that the login succeeded, so failure tests use it too.
    void Login(CDeviceParamDlg& dlg, int channel = 0) {
        dlg.OnTreeDblClk(ParamChannelItem(dlg, m_slot, channel));
        ASSERT_TRUE(Settle(dlg));
    }
    // P must be the class of that page, as the cast is unchecked. The dialog owns the page, so the
    // reference ends with it.
    template <class P>
    P& Show(CDeviceParamDlg& dlg, int page) {
        dlg.ShowParamPage(page);
        EXPECT_TRUE(Settle(dlg));
        return *static_cast<P*>(dlg.Page(page));
    }
    template <class W>
    W* C(QWidget* page, int id) {
        W* w = Control<W>(page, id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    int m_area = -1, m_slot = -1;
    size_t m_logBase = 0;
    FakeQvSdk m_sdk;
    std::mutex m_answerLock;
    std::string m_model = "IPC-S6-S5";
    // Brightness 200 exceeds this model's slider maximum of 4, and hue 77 has no slider shown, yet
    // writes must keep both unless the user changes them.
    QV_IMAGE_CFG m_image{200, 1, 3, 77};
    int m_mainCodec = 0;
    int m_baud = 9600;
    // The address matches the host SetUp stores, which lets the device row follow when a test
    // moves the camera.
    QV_NETWORK_CFG m_network = [] {
        QV_NETWORK_CFG n{};
        std::snprintf(n.ip, sizeof n.ip, "10.0.5.1");
        std::snprintf(n.mask, sizeof n.mask, "255.255.255.0");
        std::snprintf(n.gateway, sizeof n.gateway, "10.0.5.254");
        std::snprintf(n.mac, sizeof n.mac, "00:11:22:33:44:55");
        std::snprintf(n.dns1, sizeof n.dns1, "10.0.5.53");
        std::snprintf(n.dns2, sizeof n.dns2, "0.0.0.0");
        n.httpPort = 80;
        return n;
    }();
    std::set<int> m_refusedReads;
};
