// The network page's write and the next start's follow of a write still out, against the scripted camera:
// every outcome leaves the camera's channels open where it can be reached, or names those that stay
// closed, and the device row never moves onto another camera or another row.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <future>
#include <ostream>

#include "client/settings/param_network.h"
#include "client/settings/param_network_follow.h"
#include "client/settings/param_network_news.h"
#include "client/settings/param_network_pending.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/message_box.h"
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
    int CloseChannel(int slot, int channel) override {
        closed.push_back(channel);
        g_DeviceTable[slot].channels[channel].mainConnection = 0;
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
            if (m_restartAt == 0) {
                // Its restart: it goes where it was asked, silent for m_late logins more.
                m_restartAt = -1;
                m_cameraPort = m_restartPort;
                std::lock_guard<std::mutex> a(m_answerLock);
                m_network = m_restartNetwork;
            }
            if (m_otherPort != 0 && port == m_otherPort && host == "10.0.5.1") return true;
            if (m_cameraPort == 0 || port != m_cameraPort || (host != "10.0.5.1" && host != m_cameraIp))
                return false;
            if (m_restartAt > 0) {
                --m_restartAt;  // still where it was, with the settings it runs
                return true;
            }
            if (m_late > 0) {
                --m_late;
                return false;
            }
            return true;
        };
        m_sdk.onGetAt = [this](const std::string&, uint16_t port, int command, void* buffer, int size) {
            {
                std::lock_guard<std::mutex> g(m_netLock);
                if (command == QV_CFG_NETWORK && m_otherPort != 0 && port == m_otherPort) {
                    if (m_otherUnread || size != static_cast<int>(sizeof m_other)) return -1;
                    std::memcpy(buffer, &m_other, sizeof m_other);
                    return 0;
                }
            }
            return Answer(command, buffer, size);
        };
    }
    void TearDown() override {
        // Cameras still looked for end before the scripted camera goes.
        qDeleteAll(m_follows.findChildren<CNetworkWriteFollow*>(Qt::FindDirectChildrenOnly));
        ParamDialogTest::TearDown();
    }
    SettingsContext LiveCtx() {
        SettingsContext c = Ctx();
        c.liveView = &m_live;
        c.follows = &m_follows;
        return c;
    }
    // The device's kept write.
    std::optional<PendingNetworkWrite> Kept() { return LoadPendingNetworkWrite(m_configPath, g_DeviceTable[m_slot].ID); }
    // The follow the page handed its write over to; null: none.
    CNetworkWriteFollow* PageFollow() { return m_follows.findChild<CNetworkWriteFollow*>(); }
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

    RecordedLiveView m_live;
    QObject m_follows;  // the main window, as the owner of the cameras still looked for
    std::mutex m_netLock;
    std::string m_cameraIp = "10.0.5.1";
    int m_cameraPort = 80;  // where the camera written answers; 0: nowhere
    int m_late = 0;         // its logins refused before it answers
    // A camera that said yes and restarts late: logins it still answers where it was before it restarts
    // (-1: none waits), and where it then goes.
    int m_restartAt = -1;
    int m_restartPort = 0;
    QV_NETWORK_CFG m_restartNetwork{};
    int m_otherPort = 0;         // another camera's port at 10.0.5.1, 0: none
    bool m_otherUnread = false;  // its network block cannot be read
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
const char* const kAbout = "IP Mode:DHCP Manual IP Address:";            // the settings written, on one line
const char* const kFollowed = "10.0.5.1:80-C1 (Gate) -> 10.0.5.1:8080";  // the follow's camera line
const char* const kModify = "Modify Network";
const char* const kLeftClosed = "Live channels left closed";
const char* const kNotFoundLog = "Device not found at its new address";
const char* const kLookedForLog = "Device looked for at its new address";
const char* const kStayedLog = "Device stayed at its old address";
const char* const kWaitLine =
    "These live channels were closed for the write and open again once the device is found: 10.0.5.1:80-C1, "
    "10.0.5.1:80-C2";
const char* const kStillLooked = "It is still looked for where it was asked to go and where it was;";
const char* const kFoundAt = "Found at ";  // ... the time, where: said of a camera the notice named

// What the camera does with the write.
enum class Camera {
    kMoves,         // takes the settings and answers at its new place
    kRestartsLate,  // takes them, answers where it was with its old settings a while, then moves
    kStays,         // takes them and cannot serve there: answers where it was
    kKeeps,         // keeps its own settings, where it was
    kGone,          // answers nowhere
};
// When another device row is stored at 10.0.5.1:8080.
enum class OtherRow { kNone, kBeforeApply, kWhileOut, kAfterExit };

struct Row {
    const char* name;
    int port;
    int result;  // the write's answer (the client ended before it came: what it would have been)
    Camera camera;
    int late = 0;              // logins at its new place refused before it answers (its restart)
    int oldAnswers = 0;        // kRestartsLate: logins it answers where it was before it restarts
    bool otherCamera = false;  // another camera answers at the place asked, with the settings asked
    bool otherUnread = false;  // ... and its network block cannot be read
    bool channelsOpen = true;  // both channels are open in the live view
    OtherRow otherRow = OtherRow::kNone;
    const char* cameraIp = "10.0.5.1";  // the address the camera reports (the row holds 10.0.5.1)
    bool clientEnds = false;            // the client ends while the write is out; the next start follows it
    bool storeBusy = false;             // the next start's follow finds the store refusing writes
    int lookForMs = 20000;              // the look-up's length (a camera not found: none)
    // What must hold after it.
    int rowPort = 80;
    std::vector<std::string> logs = {};
    // Each message shown, as how each of its lines begins (the page's modal boxes; the next start's
    // notices, which wait for nobody).
    std::vector<std::vector<std::string>> messages = {};
    bool reopened = false;  // the channels closed for the write open again, in their panes
    bool startup = false;   // the follow opens the device's start-up channels
    bool kept = false;      // the write is still kept for the next start
    // What the camera does once the look-up ended without it (kGone: nothing), and whether the user moves
    // the device meanwhile (to port 8081).
    Camera afterLookUp = Camera::kGone;
    bool userMoves = false;
};
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// clang-format off
const Row kRows[] = {
    {.name = "taken and moved", .port = 8080, .result = 0, .camera = Camera::kMoves,
     .rowPort = 8080, .logs = {kModify}, .messages = {{kSucceed}}, .reopened = true},
    {.name = "taken, not moved", .port = 80, .result = 0, .camera = Camera::kMoves,
     .logs = {kModify}, .messages = {{kSucceed}}, .reopened = true},
    {.name = "refused", .port = 8080, .result = QV_ERR_REFUSED, .camera = Camera::kKeeps,
     .messages = {{kFailure}}, .reopened = true},
    {.name = "never sent, the link was down", .port = 8080, .result = QV_ERR_NOT_SENT, .camera = Camera::kKeeps,
     .messages = {{kFailure}}, .reopened = true},
    {.name = "no answer, found at the new address", .port = 8080, .result = QV_ERR_TIMEOUT, .camera = Camera::kMoves,
     .rowPort = 8080, .logs = {kModify}, .messages = {{kSucceed}}, .reopened = true},
    {.name = "link lost, found at the new address after its restart", .port = 8080, .result = QV_ERR_DISCONNECTED,
     .camera = Camera::kMoves, .late = 3,
     .rowPort = 8080, .logs = {kModify}, .messages = {{kSucceed}}, .reopened = true},
    {.name = "no answer, found at the old address without the settings", .port = 8080, .result = QV_ERR_TIMEOUT,
     .camera = Camera::kKeeps, .lookForMs = 500,
     .messages = {{kFailure}}, .reopened = true},
    {.name = "no answer, restarts late", .port = 8080, .result = QV_ERR_TIMEOUT, .camera = Camera::kRestartsLate,
     .late = 2, .oldAnswers = 3,
     .rowPort = 8080, .logs = {kModify}, .messages = {{kSucceed}}, .reopened = true},
    {.name = "no answer, not found", .port = 8080, .result = QV_ERR_TIMEOUT, .camera = Camera::kGone,
     .lookForMs = 0,
     .logs = {kLookedForLog}, .messages = {{kUnconfirmed, kAbout, kWaitLine}}, .kept = true},
    {.name = "no answer, answers at its new place after the look-up", .port = 8080, .result = QV_ERR_TIMEOUT,
     .camera = Camera::kGone, .lookForMs = 0,
     .rowPort = 8080, .logs = {kLookedForLog, kModify}, .messages = {{kUnconfirmed, kAbout, kWaitLine}},
     .reopened = true, .startup = true, .afterLookUp = Camera::kMoves},
    {.name = "no answer, held past the look-up, then takes the write and restarts late", .port = 8080,
     .result = QV_ERR_TIMEOUT, .camera = Camera::kGone, .late = 2, .oldAnswers = 3, .lookForMs = 300,
     .rowPort = 8080, .logs = {kLookedForLog, kModify}, .messages = {{kUnconfirmed, kAbout, kWaitLine}},
     .reopened = true, .startup = true, .afterLookUp = Camera::kRestartsLate},
    {.name = "no answer, back where it was after the look-up without the settings", .port = 8080,
     .result = QV_ERR_TIMEOUT, .camera = Camera::kGone, .lookForMs = 300,
     .logs = {kLookedForLog, kStayedLog}, .messages = {{kUnconfirmed, kAbout, kWaitLine}},
     .reopened = true, .startup = true, .afterLookUp = Camera::kKeeps},
    {.name = "no answer, not found, the user moves the device", .port = 8080, .result = QV_ERR_TIMEOUT,
     .camera = Camera::kGone, .lookForMs = 0,
     .rowPort = 8081, .logs = {kLookedForLog}, .messages = {{kUnconfirmed, kAbout, kWaitLine}},
     .reopened = true, .userMoves = true},
    {.name = "said yes, not found at the new address", .port = 8080, .result = 0, .camera = Camera::kGone,
     .lookForMs = 0,
     .rowPort = 8080, .logs = {kModify}, .messages = {{kSucceed}}, .reopened = true},
    {.name = "said yes, restarts late", .port = 8080, .result = 0, .camera = Camera::kRestartsLate,
     .late = 2, .oldAnswers = 3,
     .rowPort = 8080, .logs = {kModify}, .messages = {{kSucceed}}, .reopened = true},
    {.name = "said yes, another camera answers at the place asked", .port = 8080, .result = 0,
     .camera = Camera::kStays, .otherCamera = true,
     .logs = {kModify}, .messages = {{kTakenOtherThereText, kStayedText}}, .reopened = true},
    {.name = "said yes, nothing open, another camera answers at the place asked", .port = 8080, .result = 0,
     .camera = Camera::kStays, .otherCamera = true, .channelsOpen = false,
     .logs = {kModify}, .messages = {{kTakenOtherThereText, kStayedText}}},
    {.name = "said yes, the network block at the place asked cannot be read", .port = 8080, .result = 0,
     .camera = Camera::kStays, .otherCamera = true, .otherUnread = true, .lookForMs = 500,
     .logs = {kModify}, .messages = {{kSucceed}, {kStayedText}}, .reopened = true},
    {.name = "no answer, another camera answers at the place asked", .port = 8080, .result = QV_ERR_TIMEOUT,
     .camera = Camera::kGone, .otherCamera = true, .lookForMs = 0,
     .logs = {kLookedForLog}, .messages = {{kUnconfirmed, kAbout, kOtherCameraText, kWaitLine}}, .kept = true},
    {.name = "no answer, the network block at the place asked cannot be read", .port = 8080,
     .result = QV_ERR_TIMEOUT, .camera = Camera::kStays, .otherCamera = true, .otherUnread = true,
     .lookForMs = 500,
     .logs = {kModify}, .messages = {{kSucceed}, {kStayedText}}, .reopened = true},
    {.name = "the row would take another row's host and port", .port = 8080, .result = 0,
     .camera = Camera::kMoves, .otherRow = OtherRow::kBeforeApply, .cameraIp = "10.0.5.11",
     .messages = {{kExists}}},
    {.name = "another row took the new place while the write was out", .port = 8080, .result = 0,
     .camera = Camera::kMoves, .otherRow = OtherRow::kWhileOut,
     .logs = {kModify, kLeftClosed}, .messages = {{kSucceed}, {kRowClashText, kClosedLine}}},
    {.name = "the client ended, found at the next start", .port = 8080, .result = QV_ERR_TIMEOUT,
     .camera = Camera::kMoves, .clientEnds = true,
     .rowPort = 8080, .logs = {kModify}, .reopened = true, .startup = true},
    {.name = "the client ended, found late at the next start", .port = 8080, .result = QV_ERR_TIMEOUT,
     .camera = Camera::kMoves, .late = 3, .clientEnds = true,
     .rowPort = 8080, .logs = {kModify}, .reopened = true, .startup = true},
    {.name = "the client ended, not found at the next start", .port = 8080, .result = QV_ERR_TIMEOUT,
     .camera = Camera::kGone, .clientEnds = true, .lookForMs = 0,
     .logs = {kNotFoundLog}, .messages = {{kNotFound, kFollowed, kStillLooked}}, .kept = true},
    {.name = "the client ended, answers at its new place after the next start's look-up", .port = 8080,
     .result = QV_ERR_TIMEOUT, .camera = Camera::kGone, .clientEnds = true, .lookForMs = 0,
     .rowPort = 8080, .logs = {kNotFoundLog, kModify},
     .messages = {{kNotFound, kFollowed, kStillLooked}, {kFoundAt, kFollowed}},
     .reopened = true, .startup = true, .afterLookUp = Camera::kMoves},
    {.name = "the client ended, held past the next start's look-up, then restarts late", .port = 8080,
     .result = QV_ERR_TIMEOUT, .camera = Camera::kGone, .late = 2, .oldAnswers = 3, .clientEnds = true,
     .lookForMs = 300,
     .rowPort = 8080, .logs = {kNotFoundLog, kModify},
     .messages = {{kNotFound, kFollowed, kStillLooked}, {kFoundAt, kFollowed}},
     .reopened = true, .startup = true, .afterLookUp = Camera::kRestartsLate},
    {.name = "the client ended, found where it was", .port = 8080, .result = QV_ERR_TIMEOUT,
     .camera = Camera::kKeeps, .clientEnds = true, .lookForMs = 500,
     .logs = {kStayedLog}, .reopened = true, .startup = true},
    {.name = "the client ended, restarts late at the next start", .port = 8080, .result = QV_ERR_TIMEOUT,
     .camera = Camera::kRestartsLate, .late = 2, .oldAnswers = 3, .clientEnds = true,
     .rowPort = 8080, .logs = {kModify}, .reopened = true, .startup = true},
    {.name = "the client ended, another camera answers at the place asked", .port = 8080,
     .result = QV_ERR_TIMEOUT, .camera = Camera::kStays, .otherCamera = true, .clientEnds = true,
     .logs = {kModify}, .messages = {{kOtherCameraText, kFollowed, kStayedText}}, .reopened = true,
     .startup = true},
    {.name = "the client ended, found, the store refuses the row", .port = 8080, .result = QV_ERR_TIMEOUT,
     .camera = Camera::kMoves, .clientEnds = true, .storeBusy = true,
     .rowPort = 8080, .logs = {kModify}, .messages = {{kNotSaved, kFollowed, kStillLooked}, {kFoundAt, kFollowed}},
     .reopened = true, .startup = true},
    {.name = "the client ended, found where another row now is", .port = 8080, .result = QV_ERR_TIMEOUT,
     .camera = Camera::kMoves, .otherRow = OtherRow::kAfterExit, .clientEnds = true,
     .logs = {kModify}, .messages = {{kRowClashText, kFollowed}}},
};
// clang-format on

// The lines of `message`.
std::vector<std::string> Lines(const std::string& message) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = message.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(message.substr(from, nl - from));
    lines.push_back(message.substr(from));
    return lines;
}

// Each shown message against how each of its lines must begin.
void ExpectMessages(const std::vector<std::string>& shown,
                    const std::vector<std::vector<std::string>>& expected) {
    EXPECT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < std::min(shown.size(), expected.size()); ++i) {
        SCOPED_TRACE(shown[i]);
        const std::vector<std::string> lines = Lines(shown[i]);
        EXPECT_EQ(lines.size(), expected[i].size());
        for (size_t k = 0; k < std::min(lines.size(), expected[i].size()); ++k)
            EXPECT_EQ(lines[k].rfind(expected[i][k], 0), 0u)
                << "line " << k << " begins otherwise: " << lines[k];
    }
}

class ParamNetworkOutcomeTest : public ParamNetworkTest, public ::testing::WithParamInterface<Row> {};

// Each outcome of a write from 10.0.5.1:80 (the device's row and the camera's address) with both
// channels open in the live view: the HTTP port typed, or (port 80) only the primary DNS.
TEST_P(ParamNetworkOutcomeTest, LeavesTheCameraRecordingOrNamesWhatStopped) {
    const Row& c = GetParam();
    QV_NETWORK_CFG asked;
    {
        std::lock_guard<std::mutex> g(m_answerLock);
        std::snprintf(m_network.ip, sizeof m_network.ip, "%s", c.cameraIp);
        asked = m_network;
    }
    const QV_NETWORK_CFG old = asked;
    asked.httpPort = c.port;
    if (c.port == 80) std::snprintf(asked.dns1, sizeof asked.dns1, "10.0.5.54");
    {
        std::lock_guard<std::mutex> g(m_netLock);
        m_cameraIp = c.cameraIp;
        m_otherPort = c.otherCamera ? c.port : 0;
        m_otherUnread = c.otherUnread;
        m_other = asked;
        std::snprintf(m_other.mac, sizeof m_other.mac, "66:77:88:99:AA:BB");
    }
    for (int ch : {0, 1}) g_DeviceTable[m_slot].channels[ch].mainConnection = c.channelsOpen ? 5 : 0;
    auto addOtherRow = [&] { AddDevice(L"10.0.5.1", 8080, L"Other"); };
    if (c.otherRow == OtherRow::kBeforeApply) addOtherRow();
    // After the look-up, rounds come 10 ms apart.
    const NetworkProbePlan plan{std::chrono::milliseconds(c.lookForMs), std::chrono::milliseconds(0),
                                +[](int) { return std::chrono::milliseconds(10); }};
    // Once the look-up has ended without the camera: what the camera, or the user, does then.
    auto afterLookUp = [&] {
        if (c.userMoves) {
            ASSERT_EQ(m_store->UpdateDeviceAddress(m_slot, L"10.0.5.1", 8081), 0);
        }
        std::lock_guard<std::mutex> g(m_netLock);
        switch (c.afterLookUp) {
            case Camera::kMoves: {
                std::lock_guard<std::mutex> a(m_answerLock);
                m_network = asked;
                m_cameraPort = c.port;
                break;
            }
            case Camera::kKeeps: {
                std::lock_guard<std::mutex> a(m_answerLock);
                m_network = old;
                m_cameraPort = 80;
                break;
            }
            case Camera::kRestartsLate:
                m_cameraPort = 80;
                m_restartAt = c.oldAnswers;
                m_restartPort = c.port;
                m_restartNetwork = asked;
                m_late = c.late;
                break;
            default:
                break;
        }
    };
    const bool lookedForAfter = c.afterLookUp != Camera::kGone || c.userMoves;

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
    if (c.result != 0) {
        m_sdk.setFailsAt[QV_CFG_NETWORK] = 1;
        m_sdk.setFailCode = c.result;
    }
    m_sdk.onSet = [&, gate](int command) {
        if (command != QV_CFG_NETWORK) return;
        inSet.set_value();
        gate.wait();  // held
        if (c.camera == Camera::kKeeps) return;
        std::lock_guard<std::mutex> g(m_netLock);
        if (c.camera == Camera::kRestartsLate) {
            m_restartAt = c.oldAnswers;
            m_restartPort = c.port;
            m_restartNetwork = asked;
            m_late = c.late;
            return;
        }
        {
            std::lock_guard<std::mutex> a(m_answerLock);
            m_network = asked;
        }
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
        EXPECT_TRUE(Kept());  // kept while it is out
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
            const std::vector<CNetworkWriteFollow*> follows =
                FollowKeptNetworkWrites([this] { return LiveCtx(); }, m_sdk, &m_follows, plan);
            ASSERT_EQ(follows.size(), 1u);
            CNetworkWriteFollow& follow = *follows[0];
            if (c.storeBusy) {
                // The row refused: said once, and the camera is looked for again until the row is written.
                ASSERT_TRUE(WaitUntil([&] { return !m_messages.notices.empty(); }, 15000));
                ASSERT_TRUE(WaitUntil([&] { return follow.Rounds() > 3; }, 15000));
                EXPECT_FALSE(follow.Done());
                EXPECT_TRUE(Kept());
                m_store->ClearWriteGuard();
            }
            ASSERT_TRUE(WaitUntil([&] { return follow.Done() || follow.Rounds() > 0; }, 15000));
            if (lookedForAfter) {
                EXPECT_FALSE(follow.Done());
                afterLookUp();
            }
            if (lookedForAfter || c.storeBusy) {
                EXPECT_TRUE(WaitUntil([&] { return follow.Done(); }, 15000));
            }
            EXPECT_EQ(follow.Done(), !c.kept);
        } else {
            const int logins = m_sdk.Count("Login");
            dlg->StopPreviewAndLogout();  // the page left ...
            dlg->Refresh();               // ... and entered again while the camera is held
            release.set_value();
            ASSERT_TRUE(Settle(*dlg));
            loginsAfterWrite = m_sdk.Count("Login") - logins;
            CNetworkWriteFollow* follow = PageFollow();
            // Looked for further, until found or the user acts, while it was not found.
            EXPECT_EQ(follow != nullptr, c.kept || lookedForAfter);
            if (follow && lookedForAfter) {
                dlg.reset();  // the dialog closed: it goes on without it
                afterLookUp();
                EXPECT_TRUE(WaitUntil([&] { return follow->Done(); }, 15000));
            }
        }
    }
    m_sdk.onSet = nullptr;
    m_sdk.setFailsAt.clear();

    // The row, in memory and in the database.
    EXPECT_EQ(std::wstring(g_DeviceTable[m_slot].HOST), L"10.0.5.1");
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, c.rowPort);
    EXPECT_EQ(StoredPort(m_slot), c.rowPort);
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
            EXPECT_NE(r.about.find("IP Address:" + std::string(c.cameraIp)), std::string::npos) << r.about;
            EXPECT_NE(r.about.find("Http Port:" + std::to_string(c.port)), std::string::npos) << r.about;
        }
    }
    // The messages: the page's in boxes; nothing of the next start waits for a click.
    if (c.clientEnds) {
        EXPECT_TRUE(m_messages.shown.empty()) << m_messages.Last();
        ExpectMessages(m_messages.notices, c.messages);
    } else {
        ExpectMessages(m_messages.shown, c.messages);
        EXPECT_TRUE(m_messages.notices.empty());
        // Where it was asked to go, for the user to find it by.
        if (!c.messages.empty() && c.messages[0][0] == kUnconfirmed) {
            EXPECT_NE(m_messages.Last().find("Http Port:" + std::to_string(c.port)), std::string::npos);
        }
    }
    // The channels: closed for the write, then opened again in their panes or left closed; the next
    // start opens the device's start-up channels once it found the camera.
    using Opened = std::vector<std::pair<int, int>>;
    EXPECT_EQ(m_live.closed, (written && c.channelsOpen ? std::vector<int>{0, 1} : std::vector<int>{}));
    EXPECT_EQ(m_live.opened, (c.reopened ? Opened{{0, -1}, {1, 5}} : Opened{}));
    EXPECT_EQ(m_live.startup, (c.startup ? std::vector<int>{m_slot} : std::vector<int>{}));
    EXPECT_EQ(Kept().has_value(), c.kept);
    EXPECT_EQ(m_sdk.Written<QV_NETWORK_CFG>(QV_CFG_NETWORK).size(), static_cast<size_t>(written));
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
    if (dlg && cameraPort == c.rowPort && !lookedForAfter) {
        Login(*dlg);
        EXPECT_NE(dlg->GetLoginHandle(), 0);
        EXPECT_EQ(m_sdk.lastPort, c.rowPort);
        EXPECT_EQ(m_messages.Last().find(kParamStillBusyText), std::string::npos);
    }
    dlg.reset();
    qDeleteAll(m_follows.findChildren<CNetworkWriteFollow*>(Qt::FindDirectChildrenOnly));
    EXPECT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10)));
    for (int ch : {0, 1}) g_DeviceTable[m_slot].channels[ch].mainConnection = 0;
}

// A table row's name as a test name: every character but letters and digits becomes '_'.
template <class R>
std::string RowName(const ::testing::TestParamInfo<R>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}
INSTANTIATE_TEST_SUITE_P(EveryWrite, ParamNetworkOutcomeTest, ::testing::ValuesIn(kRows), RowName<Row>);

// The next start's news waits for the main window to show, and then waits for nobody: the start's
// connects and recordings never wait for a click.
TEST_F(ParamNetworkTest, TheNextStartsNewsWaitsForTheMainWindowAndHoldsNothing) {
    QV_NETWORK_CFG asked;
    {
        std::lock_guard<std::mutex> g(m_answerLock);
        asked = m_network;
    }
    const QV_NETWORK_CFG before = asked;
    asked.httpPort = 8080;
    {
        std::lock_guard<std::mutex> g(m_netLock);
        m_cameraPort = 0;  // answers nowhere: the look-up ends at once with its news
    }
    ASSERT_TRUE(SavePendingNetworkWrite(m_configPath, {g_DeviceTable[m_slot].ID, 0, before, asked, {}}));
    QWidget mainWindow;  // not shown yet: the splash, the login, the live view's connects
    const std::vector<CNetworkWriteFollow*> follows = FollowKeptNetworkWrites(
        [this] { return LiveCtx(); }, m_sdk, &mainWindow, {std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    ASSERT_EQ(follows.size(), 1u);
    CNetworkWriteFollow* follow = follows[0];
    ASSERT_TRUE(WaitUntil([&] { return follow->Rounds() > 0; }));  // the look-up ended; it goes on
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_messages.shown.empty()) << m_messages.Last();
    EXPECT_TRUE(m_messages.notices.empty());
    std::vector<std::string> logged;
    for (const ParamLogRow& r : Logs()) logged.push_back(r.content);
    EXPECT_EQ(logged, std::vector<std::string>{kNotFoundLog});  // logged at once
    mainWindow.show();
    EXPECT_TRUE(WaitUntil([&] { return !m_messages.notices.empty(); }));
    ExpectMessages(m_messages.notices, {{kNotFound, kFollowed, kStillLooked}});
    EXPECT_EQ(m_messages.noticeOver, &mainWindow);  // usable while the main window runs modally
    EXPECT_TRUE(m_messages.shown.empty()) << m_messages.Last();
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
        EXPECT_TRUE(FollowKeptNetworkWrites([this] { return LiveCtx(); }, m_sdk, &m_follows,
                                            {std::chrono::milliseconds(0), std::chrono::milliseconds(0)})
                        .empty());
        const CProfileFile ini(m_configPath);
        EXPECT_TRUE(ini.Keys("NETWORKWRITE").empty());
        EXPECT_EQ(ini.GetString("CAMERA", "DefaultUser", ""), "admin");
        EXPECT_EQ(m_sdk.Count("Login"), 0);
        EXPECT_TRUE(m_messages.shown.empty()) << m_messages.Last();
    }
}

// A camera's part withdrawn by a newer write of the same device (whose page says what becomes of it)
// leaves the open notice at once; the last part withdrawn closes it, and a closed notice stays closed.
TEST(FollowNotice, APartWithdrawnLeavesTheOpenNoticeAtOnce) {
    QWidget window;
    window.show();
    SettingsContext ctx = DefaultSettingsContext();  // the skinned notices
    CFollowNotice& notice = CFollowNotice::Of(&window);
    auto box = [&window]() -> CMessageBoxDlg* {
        for (CMessageBoxDlg* b : window.findChildren<CMessageBoxDlg*>())
            if (b->isVisible()) return b;
        return nullptr;
    };
    auto shown = [&box] { return box()->TextLabel()->text().toStdString(); };
    notice.Set(ctx, 1, "Gate: still looked for", true);
    notice.Set(ctx, 2, "Yard: still looked for", true);
    notice.Set(ctx, 3, "Door: still looked for", true);
    ASSERT_TRUE(box());
    EXPECT_EQ(shown(), "Gate: still looked for\n\nYard: still looked for\n\nDoor: still looked for");
    notice.Set(ctx, 2, QString(), false);
    EXPECT_EQ(shown(), "Gate: still looked for\n\nDoor: still looked for");
    notice.Set(ctx, 1, "Gate: found", false);
    EXPECT_EQ(shown(), "Gate: found\n\nDoor: still looked for");
    notice.Set(ctx, 3, QString(), false);  // what is left is found news: shown as it is, then done with
    ASSERT_TRUE(box());
    EXPECT_EQ(shown(), "Gate: found");
    EXPECT_TRUE(notice.Text().isEmpty());

    notice.Set(ctx, 4, "Gate: still looked for", true);
    EXPECT_EQ(shown(), "Gate: still looked for");
    notice.Set(ctx, 4, QString(), false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(box());
    notice.Set(ctx, 5, QString(), false);  // nothing to withdraw: nothing shows again
    EXPECT_FALSE(box());
}

// A start whose device table could not be read runs with an empty table: that says nothing of which
// devices exist, so every kept write stays kept, and none is followed.
TEST_F(ParamNetworkTest, AStartThatCouldNotReadTheDevicesForgetsNothingKept) {
    QV_NETWORK_CFG before;
    {
        std::lock_guard<std::mutex> g(m_answerLock);
        before = m_network;
    }
    QV_NETWORK_CFG asked = before;
    asked.httpPort = 8080;
    const int id = g_DeviceTable[m_slot].ID;
    ASSERT_TRUE(SavePendingNetworkWrite(m_configPath, {id, 0, before, asked, {}}));
    ASSERT_TRUE(SavePendingNetworkWrite(m_configPath, {id + 1, 0, before, asked, {}}));
    const std::string garbage = m_dir + "/garbage.mdb";
    std::ofstream(garbage) << "not a database";
    const std::pair<const char*, std::string> starts[] = {
        {"the database did not open", m_dir + "/missing/data.mdb"},
        {"the file is no database", garbage},
    };
    for (const auto& [name, path] : starts) {
        SCOPED_TRACE(name);
        m_store.reset();
        m_store = std::make_unique<CWidgetStore>();
        EXPECT_NE(m_store->OpenAndLoad(path), 0);
        EXPECT_TRUE(FollowKeptNetworkWrites([this] { return LiveCtx(); }, m_sdk, &m_follows,
                                            {std::chrono::milliseconds(0), std::chrono::milliseconds(0)})
                        .empty());
        EXPECT_EQ(LoadPendingNetworkWrites(m_configPath).size(), 2u);
        EXPECT_EQ(m_sdk.Count("Login"), 0);
    }
    // The next start that reads the table follows the device's write and forgets the other's.
    Restart();
    m_slot = 0;
    const std::vector<CNetworkWriteFollow*> follows = FollowKeptNetworkWrites(
        [this] { return LiveCtx(); }, m_sdk, &m_follows, {std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    ASSERT_EQ(follows.size(), 1u);
    EXPECT_EQ(follows[0]->DeviceId(), id);
    ASSERT_EQ(LoadPendingNetworkWrites(m_configPath).size(), 1u);
    EXPECT_EQ(LoadPendingNetworkWrites(m_configPath)[0].deviceId, id);
}

// Several cameras, each with a network write of its own out at once: A (the fixture's "Gate" at
// 10.0.5.1:80), B ("Yard", 10.0.5.2:80) and C ("Door", 10.0.5.3:80), each with its channel 1 open.
// A held camera got its write, its answer was lost, and it stays silent past every look-up until it
// answers at its new place; the others said yes at once.
enum class Write { kNone, kHeld, kPort, kDns };
struct ManyRow {
    const char* name;
    Write writes[3];
    bool clientEnds;               // the client ends while the held writes are out
    bool answersInLookUp = false;  // the held cameras answer during the next start's look-up, not after it
};
void PrintTo(const ManyRow& row, std::ostream* os) {
    *os << row.name;
}

// clang-format off
const ManyRow kManyRows[] = {
    {"A held, B's port write answered, the client ends", {Write::kHeld, Write::kPort, Write::kNone}, true},
    {"A held, B's DNS write answered, the client ends", {Write::kHeld, Write::kDns, Write::kNone}, true},
    {"A and B held, the client ends", {Write::kHeld, Write::kHeld, Write::kNone}, true},
    {"A held, B's port and C's DNS writes answered, the client ends",
     {Write::kHeld, Write::kPort, Write::kDns}, true},
    {"A and C held, B's port write answered between them, the client ends",
     {Write::kHeld, Write::kPort, Write::kHeld}, true},
    {"three held, the client ends, all found in the next start's look-up",
     {Write::kHeld, Write::kHeld, Write::kHeld}, true, true},
    {"A and B held, C's DNS write answered, the client goes on", {Write::kHeld, Write::kHeld, Write::kDns}, false},
};
// clang-format on

class ParamNetworkManyTest : public ParamDialogTest, public ::testing::WithParamInterface<ManyRow> {
  protected:
    struct Cam {
        std::string ip;
        int port = 80;     // where it answers; 0: nowhere (silent)
        bool hold = false;  // the next write's answer is lost and it goes silent
        int heldPort = 0;   // where a held write sends it
        QV_NETWORK_CFG net{}, heldNet{};
    };
    struct LiveView : ILiveViewHooks {
        std::vector<std::pair<int, int>> closed, opened;  // slot, channel
        std::vector<int> startup;
        bool IsGroupSwitching() override { return false; }
        int CloseChannel(int slot, int channel) override {
            closed.emplace_back(slot, channel);
            g_DeviceTable[slot].channels[channel].mainConnection = 0;
            return 4;
        }
        void OpenChannel(int slot, int channel, int) override { opened.emplace_back(slot, channel); }
        void OpenStartupChannels(int slot) override { startup.push_back(slot); }
    };
    void SetUp() override {
        ParamDialogTest::SetUp();
        m_slots = {m_slot, AddDevice(L"10.0.5.2", 80, L"Yard"), AddDevice(L"10.0.5.3", 80, L"Door")};
        for (int i = 0; i < 3; ++i) {
            Cam& cam = m_cams[i];
            cam.ip = "10.0.5." + std::to_string(i + 1);
            {
                std::lock_guard<std::mutex> g(m_answerLock);
                cam.net = m_network;
            }
            std::snprintf(cam.net.ip, sizeof cam.net.ip, "%s", cam.ip.c_str());
            std::snprintf(cam.net.mac, sizeof cam.net.mac, "00:11:22:33:44:%02d", i + 1);
        }
        m_sdk.answersAt = [this](const std::string& host, uint16_t port) {
            std::lock_guard<std::mutex> g(m_camLock);
            return At(host, port) != nullptr;
        };
        m_sdk.onGetAt = [this](const std::string& host, uint16_t port, int command, void* buffer, int size) {
            if (command == QV_CFG_NETWORK) {
                std::lock_guard<std::mutex> g(m_camLock);
                const Cam* cam = At(host, port);
                if (!cam || size != static_cast<int>(sizeof cam->net)) return -1;
                std::memcpy(buffer, &cam->net, sizeof cam->net);
                return 0;
            }
            return Answer(command, buffer, size);
        };
        m_sdk.onSetAt = [this](const std::string& host, uint16_t port, int command, const void* buffer, int size) {
            if (command != QV_CFG_NETWORK || size != static_cast<int>(sizeof(QV_NETWORK_CFG))) return 0;
            std::lock_guard<std::mutex> g(m_camLock);
            Cam* cam = At(host, port);
            if (!cam) return static_cast<int>(QV_ERR_NOT_SENT);
            QV_NETWORK_CFG written;
            std::memcpy(&written, buffer, sizeof written);
            if (cam->hold) {
                cam->heldNet = written;
                cam->heldPort = written.httpPort;
                cam->port = 0;
                return static_cast<int>(QV_ERR_TIMEOUT);
            }
            cam->net = written;
            cam->port = written.httpPort;
            return 0;
        };
    }
    void TearDown() override {
        qDeleteAll(m_follows.findChildren<CNetworkWriteFollow*>(Qt::FindDirectChildrenOnly));
        ParamDialogTest::TearDown();
    }
    Cam* At(const std::string& host, uint16_t port) {
        for (Cam& cam : m_cams)
            if (cam.port != 0 && cam.port == port && host == cam.ip) return &cam;
        return nullptr;
    }
    // The held cameras come back at their new places.
    void HeldAnswer() {
        std::lock_guard<std::mutex> g(m_camLock);
        for (Cam& cam : m_cams)
            if (cam.hold) {
                cam.hold = false;
                cam.net = cam.heldNet;
                cam.port = cam.heldPort;
            }
    }
    SettingsContext LiveCtx() {
        SettingsContext c = Ctx();
        c.liveView = &m_live;
        c.follows = &m_follows;
        return c;
    }
    std::vector<int> KeptDevices() {
        std::vector<int> ids;
        for (const PendingNetworkWrite& w : LoadPendingNetworkWrites(m_configPath)) ids.push_back(w.deviceId);
        return ids;
    }
    std::vector<CNetworkWriteFollow*> Follows() {
        auto list = m_follows.findChildren<CNetworkWriteFollow*>(Qt::FindDirectChildrenOnly);
        return {list.begin(), list.end()};
    }

    std::array<int, 3> m_slots{};
    std::mutex m_camLock;
    std::array<Cam, 3> m_cams;
    LiveView m_live;
    QObject m_follows;  // the main window
};

// Each write still out is kept apart and followed to its own end: another device's write, answered or
// not, changes nothing of it; the next start follows each, names each in its notice and says when each
// is found.
TEST_P(ParamNetworkManyTest, EachWriteOutIsFollowedToItsOwnEnd) {
    const ManyRow& c = GetParam();
    const NetworkProbePlan plan{std::chrono::milliseconds(200), std::chrono::milliseconds(0),
                                +[](int) { return std::chrono::milliseconds(10); }};
    const char* const names[] = {"Gate", "Yard", "Door"};
    auto camera = [&](int i) {  // as the notice and Exit's question name it
        return "10.0.5." + std::to_string(i + 1) + ":80-C1 (" + names[i] + ") -> 10.0.5." + std::to_string(i + 1) +
               ":" + std::to_string(8080 + i);
    };
    std::vector<int> held;  // device IDs
    auto dlg = std::make_unique<CDeviceParamDlg>(LiveCtx(), m_sdk, nullptr, 1280);
    dlg->resize(1000, 620);
    dlg->show();
    dlg->SetProbePlan(plan);
    for (int i = 0; i < 3; ++i) {
        if (c.writes[i] == Write::kNone) continue;
        SCOPED_TRACE(i);
        const int slot = m_slots[i];
        g_DeviceTable[slot].channels[0].mainConnection = 5;
        {
            std::lock_guard<std::mutex> g(m_camLock);
            m_cams[i].hold = c.writes[i] == Write::kHeld;
        }
        if (c.writes[i] == Write::kHeld) held.push_back(g_DeviceTable[slot].ID);
        dlg->OnTreeDblClk(ParamChannelItem(*dlg, slot, 0));
        ASSERT_TRUE(Settle(*dlg));
        auto& page = Show<CNetworkParamDlg>(*dlg, kParamNetwork);
        if (c.writes[i] == Write::kDns)
            C<QLineEdit>(&page, 1404)->setText("10.0.5.54");
        else
            C<QLineEdit>(&page, 1407)->setText(QString::number(8080 + i));
        page.OnApply();
        ASSERT_TRUE(Settle(*dlg));
        // Kept while out; an answer clears only its own device's entry.
        EXPECT_EQ(KeptDevices(), held);
    }
    EXPECT_EQ(NetworkWritesOut().size(), held.size());  // Exit's question names each
    std::vector<CNetworkWriteFollow*> follows;
    if (c.clientEnds) {
        dlg.reset();
        qDeleteAll(Follows());  // the exit
        EXPECT_TRUE(NetworkWritesOut().empty());
        EXPECT_EQ(KeptDevices(), held);
        Restart();  // the next start
        if (c.answersInLookUp) HeldAnswer();
        m_messages.notices.clear();
        follows = FollowKeptNetworkWrites([this] { return LiveCtx(); }, m_sdk, &m_follows, plan);
        ASSERT_EQ(follows.size(), held.size());
        EXPECT_EQ(NetworkWritesOut().size(), held.size());
        if (!c.answersInLookUp) {
            ASSERT_TRUE(WaitUntil([&] {
                return std::all_of(follows.begin(), follows.end(), [](auto* f) { return f->Rounds() > 0; });
            }));
            // One notice names each camera still looked for.
            ASSERT_FALSE(m_messages.notices.empty());
            const std::string notice = m_messages.notices.back();
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(notice.find(camera(i)) != std::string::npos, c.writes[i] == Write::kHeld) << notice;
            size_t looked = 0;
            for (size_t at = 0; (at = notice.find(kStillLooked, at)) != std::string::npos; ++at) ++looked;
            EXPECT_EQ(looked, held.size()) << notice;
            HeldAnswer();
        }
    } else {
        dlg.reset();  // nobody waits at the page
        follows = Follows();
        ASSERT_EQ(follows.size(), held.size());
        HeldAnswer();
    }
    EXPECT_TRUE(WaitUntil(
        [&] { return std::all_of(follows.begin(), follows.end(), [](auto* f) { return f->Done(); }); }, 15000));

    // Every camera is reached through its row where it went; nothing is kept any more.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int slot = m_slots[i];
        const bool moved = c.writes[i] == Write::kHeld || c.writes[i] == Write::kPort;
        EXPECT_EQ(g_DeviceTable[slot].PORT, moved ? 8080 + i : 80);
        EXPECT_EQ(StoredPort(slot), moved ? 8080 + i : 80);
        const bool written = c.writes[i] != Write::kNone;
        EXPECT_EQ(std::count(m_live.opened.begin(), m_live.opened.end(), std::make_pair(slot, 0)), written ? 1 : 0);
        const std::string source = "10.0.5." + std::to_string(i + 1) + ":80-C1 (" + names[i] + ")";
        int modified = 0;
        for (const ParamLogRow& r : Logs()) modified += r.source == source && r.content == kModify;
        EXPECT_EQ(modified, written ? 1 : 0);
    }
    EXPECT_TRUE(KeptDevices().empty());
    EXPECT_TRUE(NetworkWritesOut().empty());
    if (c.clientEnds && !c.answersInLookUp) {
        // The notice now says when each was found, and names nothing as looked for.
        const std::string notice = m_messages.notices.back();
        EXPECT_EQ(notice.find(kStillLooked), std::string::npos) << notice;
        for (int i = 0; i < 3; ++i)
            if (c.writes[i] == Write::kHeld) {
                EXPECT_NE(notice.find(std::string(kFoundAt)), std::string::npos) << notice;
                EXPECT_NE(notice.find(camera(i)), std::string::npos) << notice;
            }
    } else {
        EXPECT_TRUE(m_messages.notices.empty()) << m_messages.notices.back();
    }
    for (int slot : m_slots) g_DeviceTable[slot].channels[0].mainConnection = 0;
}

INSTANTIATE_TEST_SUITE_P(ManyWrites, ParamNetworkManyTest, ::testing::ValuesIn(kManyRows), RowName<ManyRow>);

}  // namespace
