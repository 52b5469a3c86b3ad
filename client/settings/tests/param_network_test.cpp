// The network page's write and the next start's follow of a write still out, against the scripted camera:
// every outcome leaves the camera's channels open where it can be reached, or names those that stay
// closed, and the device row never moves onto another camera or another row.
#include <QCoreApplication>
#include <QLineEdit>
#include <fstream>
#include <future>

#include "client/settings/param_network.h"
#include "client/settings/param_network_follow.h"
#include "client/settings/param_network_pending.h"
#include "client/settings/tests/param_dialog_fixture.h"
#include "platform/profile.h"

namespace {

// The live view as the page and the follow reach it: a channel closed was shown in pane 5 (channel 2)
// or in none (channel 1).
struct RecordedLiveView : ILiveViewHooks {
    std::vector<int> closed;                  // channels
    std::vector<std::pair<int, int>> opened;  // channel, pane
    std::vector<int> startup;                 // device slots
    bool IsGroupSwitching() override { return false; }
    int CloseChannel(int, int channel) override {
        closed.push_back(channel);
        return channel == 1 ? 5 : -1;
    }
    void OpenChannel(int, int channel, int pane) override { opened.emplace_back(channel, pane); }
    void OpenStartupChannels(int slot) override { startup.push_back(slot); }
};

class ParamNetworkTest : public ParamDialogTest {
  protected:
    void SetUp() override {
        ParamDialogTest::SetUp();
        // The camera written answers where it is, at its own address and at the row's host; another
        // camera may answer at 10.0.5.1 on its own port.
        m_sdk.answersAt = [this](const std::string& host, uint16_t port) {
            std::lock_guard<std::mutex> g(m_netLock);
            if (m_otherPort != 0 && port == m_otherPort && host == "10.0.5.1") return true;
            if (m_cameraPort == 0 || port != m_cameraPort || (host != "10.0.5.1" && host != m_cameraIp))
                return false;
            if (m_late > 0) {
                --m_late;
                return false;
            }
            return true;
        };
        m_sdk.onGetAt = [this](const std::string&, uint16_t port, int command, void* buffer, int size) {
            {
                std::lock_guard<std::mutex> g(m_netLock);
                if (command == QV_CFG_NETWORK && m_otherPort != 0 && port == m_otherPort &&
                    size == static_cast<int>(sizeof m_other)) {
                    std::memcpy(buffer, &m_other, sizeof m_other);
                    return 0;
                }
            }
            return Answer(command, buffer, size);
        };
    }
    SettingsContext LiveCtx() {
        SettingsContext c = Ctx();
        c.liveView = &m_live;
        return c;
    }
    std::unique_ptr<CDeviceParamDlg> MakeLiveDialog() {
        auto dlg = std::make_unique<CDeviceParamDlg>(LiveCtx(), m_sdk, nullptr, 1280);
        dlg->resize(1000, 620);
        dlg->show();
        return dlg;
    }
    // The log rows the page and the follow wrote for the device's first channel, as it was named.
    std::vector<ParamLogRow> DeviceLogs(size_t from) {
        std::vector<ParamLogRow> rows;
        const auto all = Logs();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].source == "10.0.5.1:80-C1 (Gate)") rows.push_back(all[i]);
        return rows;
    }
    // The row "Other" a case stored (its slot may differ after a restart).
    void RemoveOtherRow() {
        for (int slot = 0; slot < kMaxDevices; ++slot)
            if (IsSlotUsed(g_DeviceTable[slot]) && std::wstring(g_DeviceTable[slot].NAME) == L"Other") {
                EXPECT_EQ(m_store->DeleteDevice(slot), 0);
            }
    }
    int StoredPort() {
        CDbRecordset rs(m_store->GetDbConnection());
        if (rs.Open("select [PORT] from DEVICE where [ID] = ?", 1, {g_DeviceTable[m_slot].ID}) != 1)
            return -1;
        int port = 0;
        rs.GetFieldValue("PORT", port);
        return port;
    }

    RecordedLiveView m_live;
    std::mutex m_netLock;
    std::string m_cameraIp = "10.0.5.1";
    int m_cameraPort = 80;  // where the camera written answers; 0: nowhere
    int m_late = 0;         // its logins refused before it answers
    int m_otherPort = 0;    // another camera's port at 10.0.5.1, 0: none
    QV_NETWORK_CFG m_other{};
};

const char* const kSucceed = "Setting Network Succeed!";
const char* const kFailure = "Setting Network Failure!";
const char* const kUnconfirmed =
    "The device did not answer in time; it may have taken these network settings:";
const char* const kNotSaved =
    "The device's new address could not be saved; edit the device on the device page!";
const char* const kExists = "Equipment already exists, please re-edit!";
const char* const kNotFound =
    "A camera whose network settings were being written when the client last ended was not found where it "
    "was asked to go:";
const char* const kClosedLine =
    "These live channels were closed for the write and stay closed: 10.0.5.1:80-C1, 10.0.5.1:80-C2";
const char* const kModify = "Modify Network";
const char* const kLeftClosed = "Live channels left closed";
const char* const kNotFoundLog = "Device not found at its new address";

// What the camera does with the write.
enum class Camera {
    kMoves,  // takes the settings and answers at its new place
    kStays,  // takes them and cannot serve there: answers where it was
    kKeeps,  // keeps its own settings, where it was
    kGone,   // answers nowhere
};
// When another device row is stored at 10.0.5.1:8080.
enum class OtherRow { kNone, kBeforeApply, kWhileOut, kAfterExit };

// Each outcome of a write from 10.0.5.1:80 (the device's row and the camera's address) with both
// channels open in the live view: the HTTP port 8080 typed, or (port 80) only the primary DNS.
TEST_F(ParamNetworkTest, EveryWriteOutcomeLeavesTheCameraRecordingOrNamesWhatStopped) {
    struct Row {
        const char* name;
        int port;
        int result;  // the write's answer (the client ended before it came: what it would have been)
        Camera camera;
        int late = 0;              // logins at its new place refused before it answers (its restart)
        bool otherCamera = false;  // another camera answers at the place asked, with the settings asked
        bool channelsOpen = true;  // both channels are open in the live view
        OtherRow otherRow = OtherRow::kNone;
        const char* cameraIp = "10.0.5.1";  // the address the camera reports (the row holds 10.0.5.1)
        bool clientEnds = false;  // the client ends while the write is out; the next start follows it
        bool storeBusy = false;   // the next start's follow finds the store refusing writes
        // What must hold after it.
        int rowPort = 80;
        std::vector<std::string> logs = {};
        std::vector<std::string> messages = {};  // how each message shown begins
        bool reopened = false;     // the channels closed for the write open again, in their panes
        bool namedClosed = false;  // the last message names them as left closed (and a log row)
        bool startup = false;      // the follow opens the device's start-up channels
        bool kept = false;         // the write is still kept for the next start
    };
    // clang-format off
    const Row rows[] = {
        {.name = "taken and moved", .port = 8080, .result = 0, .camera = Camera::kMoves,
         .rowPort = 8080, .logs = {kModify}, .messages = {kSucceed}, .reopened = true},
        {.name = "taken, not moved", .port = 80, .result = 0, .camera = Camera::kMoves,
         .logs = {kModify}, .messages = {kSucceed}, .reopened = true},
        {.name = "refused", .port = 8080, .result = QV_ERR_REFUSED, .camera = Camera::kKeeps,
         .messages = {kFailure}, .reopened = true},
        {.name = "never sent, the link was down", .port = 8080, .result = QV_ERR_NOT_SENT, .camera = Camera::kKeeps,
         .messages = {kFailure}, .reopened = true},
        {.name = "no answer, found at the new address", .port = 8080, .result = QV_ERR_TIMEOUT, .camera = Camera::kMoves,
         .rowPort = 8080, .logs = {kModify}, .messages = {kSucceed}, .reopened = true},
        {.name = "link lost, found at the new address after its restart", .port = 8080, .result = QV_ERR_DISCONNECTED,
         .camera = Camera::kMoves, .late = 3,
         .rowPort = 8080, .logs = {kModify}, .messages = {kSucceed}, .reopened = true},
        {.name = "no answer, found at the old address without the settings", .port = 8080, .result = QV_ERR_TIMEOUT,
         .camera = Camera::kKeeps,
         .messages = {kFailure}, .reopened = true},
        {.name = "no answer, not found", .port = 8080, .result = QV_ERR_TIMEOUT, .camera = Camera::kGone,
         .logs = {kLeftClosed}, .messages = {kUnconfirmed}, .namedClosed = true},
        {.name = "said yes, not found at the new address", .port = 8080, .result = 0, .camera = Camera::kGone,
         .rowPort = 8080, .logs = {kModify, kLeftClosed}, .messages = {kSucceed, kClosedLine}, .namedClosed = true},
        {.name = "said yes, another camera answers at the place asked", .port = 8080, .result = 0,
         .camera = Camera::kStays, .otherCamera = true,
         .logs = {kModify}, .messages = {kSucceed, kOtherCameraText}, .reopened = true},
        {.name = "said yes, nothing open, another camera answers at the place asked", .port = 8080, .result = 0,
         .camera = Camera::kStays, .otherCamera = true, .channelsOpen = false,
         .logs = {kModify}, .messages = {kSucceed, kOtherCameraText}},
        {.name = "no answer, another camera answers at the place asked", .port = 8080, .result = QV_ERR_TIMEOUT,
         .camera = Camera::kGone, .otherCamera = true,
         .logs = {kLeftClosed}, .messages = {kUnconfirmed}, .namedClosed = true},
        {.name = "the row would take another row's host and port", .port = 8080, .result = 0,
         .camera = Camera::kMoves, .otherRow = OtherRow::kBeforeApply, .cameraIp = "10.0.5.11",
         .messages = {kExists}},
        {.name = "another row took the new place while the write was out", .port = 8080, .result = 0,
         .camera = Camera::kMoves, .otherRow = OtherRow::kWhileOut,
         .logs = {kModify, kLeftClosed}, .messages = {kSucceed, kRowClashText}, .namedClosed = true},
        {.name = "the client ended, found at the next start", .port = 8080, .result = QV_ERR_TIMEOUT,
         .camera = Camera::kMoves, .clientEnds = true,
         .rowPort = 8080, .logs = {kModify}, .startup = true},
        {.name = "the client ended, found late at the next start", .port = 8080, .result = QV_ERR_TIMEOUT,
         .camera = Camera::kMoves, .late = 3, .clientEnds = true,
         .rowPort = 8080, .logs = {kModify}, .startup = true},
        {.name = "the client ended, not found at the next start", .port = 8080, .result = QV_ERR_TIMEOUT,
         .camera = Camera::kGone, .clientEnds = true,
         .logs = {kNotFoundLog}, .messages = {kNotFound}},
        {.name = "the client ended, found where it was", .port = 8080, .result = QV_ERR_TIMEOUT,
         .camera = Camera::kKeeps, .clientEnds = true,
         .startup = true},
        {.name = "the client ended, another camera answers at the place asked", .port = 8080,
         .result = QV_ERR_TIMEOUT, .camera = Camera::kStays, .otherCamera = true, .clientEnds = true,
         .logs = {kModify}, .messages = {kOtherCameraText}, .startup = true},
        {.name = "the client ended, found, the store refuses the row", .port = 8080, .result = QV_ERR_TIMEOUT,
         .camera = Camera::kMoves, .clientEnds = true, .storeBusy = true,
         .messages = {kNotSaved}, .kept = true},
        {.name = "the client ended, found where another row now is", .port = 8080, .result = QV_ERR_TIMEOUT,
         .camera = Camera::kMoves, .otherRow = OtherRow::kAfterExit, .clientEnds = true,
         .logs = {kModify}, .messages = {kRowClashText}},
    };
    // clang-format on
    QV_NETWORK_CFG first;
    {
        std::lock_guard<std::mutex> g(m_answerLock);
        first = m_network;
    }
    for (const Row& c : rows) {
        SCOPED_TRACE(c.name);
        // As every row starts: the row and the camera at 10.0.5.1:80, its channels open in the live view.
        ASSERT_EQ(m_store->UpdateDeviceAddress(m_slot, L"10.0.5.1", 80), 0);
        ForgetPendingNetworkWrite(m_configPath);
        QV_NETWORK_CFG asked = first;
        std::snprintf(asked.ip, sizeof asked.ip, "%s", c.cameraIp);
        {
            std::lock_guard<std::mutex> g(m_answerLock);
            m_network = asked;
        }
        asked.httpPort = c.port;
        if (c.port == 80) std::snprintf(asked.dns1, sizeof asked.dns1, "10.0.5.54");
        {
            std::lock_guard<std::mutex> g(m_netLock);
            m_cameraIp = c.cameraIp;
            m_cameraPort = 80;
            m_late = 0;
            m_otherPort = c.otherCamera ? c.port : 0;
            m_other = asked;
            std::snprintf(m_other.mac, sizeof m_other.mac, "66:77:88:99:AA:BB");
        }
        m_live = {};
        for (int ch : {0, 1}) g_DeviceTable[m_slot].channels[ch].mainConnection = c.channelsOpen ? 5 : 0;
        int otherSlot = -1;
        auto addOtherRow = [&] { otherSlot = AddDevice(L"10.0.5.1", 8080, L"Other"); };
        if (c.otherRow == OtherRow::kBeforeApply) addOtherRow();
        const NetworkProbePlan plan{std::chrono::milliseconds(c.camera == Camera::kGone ? 0 : 20000),
                                    std::chrono::milliseconds(0)};

        auto dlg = MakeLiveDialog();
        dlg->SetProbePlan(plan);
        Login(*dlg);
        auto& page = Show<CNetworkParamDlg>(*dlg, kParamNetwork);
        if (c.port == 80)
            C<QLineEdit>(&page, 1404)->setText("10.0.5.54");
        else
            C<QLineEdit>(&page, 1407)->setText(QString::number(c.port));
        std::promise<void> inSet, release;
        std::shared_future<void> gate = release.get_future().share();
        const int writes = static_cast<int>(m_sdk.Written<QV_NETWORK_CFG>(QV_CFG_NETWORK).size());
        if (c.result != 0) {
            m_sdk.setFailsAt[QV_CFG_NETWORK] = writes + 1;
            m_sdk.setFailCode = c.result;
        }
        m_sdk.onSet = [&, gate](int command) {
            if (command != QV_CFG_NETWORK) return;
            inSet.set_value();
            gate.wait();  // held
            if (c.camera == Camera::kKeeps) return;
            {
                std::lock_guard<std::mutex> g(m_answerLock);
                m_network = asked;
            }
            std::lock_guard<std::mutex> g(m_netLock);
            m_cameraPort = c.camera == Camera::kMoves ? c.port : c.camera == Camera::kStays ? 80 : 0;
            m_late = c.late;
        };
        const size_t logs = Logs().size();
        m_messages.shown.clear();
        page.OnApply();
        const bool written = c.otherRow != OtherRow::kBeforeApply;
        int loginsAfterWrite = 0;
        if (written) {
            inSet.get_future().wait();
            EXPECT_TRUE(LoadPendingNetworkWrite(m_configPath));  // kept while it is out
            if (c.otherRow == OtherRow::kWhileOut) addOtherRow();
            if (c.clientEnds) {
                dlg.reset();  // the exit deletes the pages
                release.set_value();
                ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10)));
                QCoreApplication::processEvents();
                EXPECT_TRUE(m_messages.shown.empty()) << m_messages.Last();
                if (c.otherRow == OtherRow::kAfterExit) addOtherRow();
                Restart();  // the next start
                {
                    std::lock_guard<std::mutex> g(m_netLock);
                    m_late = c.late;  // still restarting
                }
                if (c.storeBusy) {
                    ASSERT_TRUE(m_store->TrySetWriteGuard());
                }
                CNetworkWriteFollow follow([this] { return LiveCtx(); }, m_sdk, nullptr, plan);
                ASSERT_TRUE(WaitUntil([&] { return follow.Done(); }, 15000));
                if (c.storeBusy) m_store->ClearWriteGuard();
            } else {
                const int logins = m_sdk.Count("Login");
                dlg->StopPreviewAndLogout();  // the page left ...
                dlg->Refresh();               // ... and entered again while the camera is held
                release.set_value();
                ASSERT_TRUE(Settle(*dlg));
                loginsAfterWrite = m_sdk.Count("Login") - logins;
            }
        }
        m_sdk.onSet = nullptr;
        m_sdk.setFailsAt.clear();

        // The row, in memory and in the database.
        EXPECT_EQ(std::wstring(g_DeviceTable[m_slot].HOST), L"10.0.5.1");
        EXPECT_EQ(g_DeviceTable[m_slot].PORT, c.rowPort);
        EXPECT_EQ(StoredPort(), c.rowPort);
        // The log rows, each naming the device as it was.
        const std::vector<ParamLogRow> rowsLogged = DeviceLogs(logs);
        std::vector<std::string> contents;
        for (const ParamLogRow& r : rowsLogged) contents.push_back(r.content);
        EXPECT_EQ(contents, c.logs);
        for (const ParamLogRow& r : rowsLogged) {
            if (r.content == kLeftClosed) {
                EXPECT_EQ(r.about, "10.0.5.1:80-C1, 10.0.5.1:80-C2");
            }
            if (r.content == kNotFoundLog || r.content == kModify) {
                EXPECT_NE(r.about.find("IP Address:" + std::string(c.cameraIp)), std::string::npos)
                    << r.about;
                EXPECT_NE(r.about.find("Http Port:" + std::to_string(c.port)), std::string::npos) << r.about;
            }
        }
        // The messages.
        ASSERT_EQ(m_messages.shown.size(), c.messages.size()) << m_messages.Last();
        for (size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_EQ(m_messages.shown[i].rfind(c.messages[i], 0), 0u) << m_messages.shown[i];
        if (!c.messages.empty()) {
            EXPECT_EQ(m_messages.Last().find(kClosedLine) != std::string::npos, c.namedClosed)
                << m_messages.Last();
            // Where it was asked to go, for the user to find it by.
            if (c.messages[0] == kUnconfirmed) {
                EXPECT_NE(m_messages.Last().find("Http Port:" + std::to_string(c.port)), std::string::npos);
            }
            if (c.messages[0] == kNotFound) {
                EXPECT_NE(m_messages.Last().find("10.0.5.1:80-C1 (Gate) -> 10.0.5.1:8080"), std::string::npos)
                    << m_messages.Last();
            }
            const bool toldOther =
                m_messages.Last().find(Tx(kOtherCameraText).toStdString()) != std::string::npos;
            EXPECT_EQ(toldOther, c.otherCamera) << m_messages.Last();
        }
        // The channels: closed for the write, then opened again in their panes or left closed; the next
        // start opens the device's start-up channels once it found the camera.
        using Opened = std::vector<std::pair<int, int>>;
        EXPECT_EQ(m_live.closed, (written && c.channelsOpen ? std::vector<int>{0, 1} : std::vector<int>{}));
        EXPECT_EQ(m_live.opened, (c.reopened ? Opened{{0, -1}, {1, 5}} : Opened{}));
        EXPECT_EQ(m_live.startup, (c.startup ? std::vector<int>{m_slot} : std::vector<int>{}));
        EXPECT_EQ(LoadPendingNetworkWrite(m_configPath).has_value(), c.kept);
        EXPECT_EQ(m_sdk.Written<QV_NETWORK_CFG>(QV_CFG_NETWORK).size(),
                  static_cast<size_t>(writes + written));
        // A camera that said no, or never got the request, is not looked for.
        if (c.result == QV_ERR_REFUSED || c.result == QV_ERR_NOT_SENT) {
            EXPECT_EQ(loginsAfterWrite, 0);
        }
        // The camera is reached again through its row where it answers there; nothing is left busy.
        int cameraPort;
        {
            std::lock_guard<std::mutex> g(m_netLock);
            cameraPort = m_cameraPort;
        }
        if (dlg && cameraPort == c.rowPort) {
            Login(*dlg);
            EXPECT_NE(dlg->GetLoginHandle(), 0);
            EXPECT_EQ(m_sdk.lastPort, c.rowPort);
            EXPECT_EQ(m_messages.Last().find(kParamStillBusyText), std::string::npos);
        }
        dlg.reset();
        ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10)));
        for (int ch : {0, 1}) g_DeviceTable[m_slot].channels[ch].mainConnection = 0;
        if (otherSlot >= 0) RemoveOtherRow();
    }
}

// A kept write that cannot be read back, or whose address is not one the page takes (a hand-edited or
// damaged Config.ini), is forgotten at the start: nothing logs in with the device's account, and it is
// not met again at every start.
TEST_F(ParamNetworkTest, AKeptWriteThatCannotBeReadBackIsForgottenUnused) {
    const std::string device = "Device=" + std::to_string(g_DeviceTable[m_slot].ID) + "\n";
    const std::pair<const char*, std::string> cases[] = {
        {"a host name", device + "IP=camera.example.com\nPort=8080\n"},
        {"no address", device + "Port=8080\n"},
        {"an address longer than its field", device + "IP=" + std::string(40, '1') + "\n"},
        {"no device", "IP=10.0.5.1\nPort=8080\n"},
    };
    for (const auto& [name, section] : cases) {
        SCOPED_TRACE(name);
        std::ofstream(m_configPath) << "[CAMERA]\nDefaultUser=admin\n[NETWORKWRITE]\n" << section;
        CNetworkWriteFollow follow([this] { return LiveCtx(); }, m_sdk, nullptr,
                                   {std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
        ASSERT_TRUE(WaitUntil([&] { return follow.Done(); }));
        const CProfileFile ini(m_configPath);
        EXPECT_TRUE(ini.Keys("NETWORKWRITE").empty());
        EXPECT_EQ(ini.GetString("CAMERA", "DefaultUser", ""), "admin");
        EXPECT_EQ(m_sdk.Count("Login"), 0);
        EXPECT_TRUE(m_messages.shown.empty()) << m_messages.Last();
    }
}

}  // namespace
