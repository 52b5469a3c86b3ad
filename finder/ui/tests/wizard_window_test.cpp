// The wizard driven through its steps against camsim on loopback, with scripted prompts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <mutex>

#include "finder/device_list_model.h"
#include "finder/discovery_defaults.h"
#include "finder/discovery_set.h"
#include "finder/msg_box.h"
#include "finder/tests/fake_device.h"
#include "finder/ui/frm_dev.h"
#include "finder/ui/tests/ui_fixture.h"
#include "platform/tests/slow_server.h"

using namespace finder_wire;

namespace {

// Helpers that walk the window to a given state and wait for it. A failed ASSERT inside one of
// them returns from that helper only, and the calling test goes on.
class Wizard : public DevWindowTest {
  protected:
    // Wizard button, then Next to step 2 and wait for every camera of every family.
    void ToStepTwo(int rows = 25) {
        // The mode button is clicked only at step 0, so a test that already stands on step 1 can
        // call this as well.
        if (win->Step() == 0) win->btnkestrixmode->click();
        ASSERT_EQ(win->Step(), 1);
        win->btnNext->click();
        ASSERT_EQ(win->Step(), 2);
        // The tests rely on rows being present once this returns. On a timeout the message gives
        // the count per family, which shows which one did not answer.
        ASSERT_TRUE(WaitUntil([&] { return win->DeviceList()->RowCount() >= rows; }, 15000)) << Families();
    }
    // The lambda stores the row it finds, so the wait also delivers the index used below.
    // ClearAndSelect with Rows replaces an earlier selection by the whole new row.
    void Select(int family, const std::string& ip) {
        int row = -1;
        ASSERT_TRUE(WaitUntil([&] { return (row = RowOf(win->DeviceList(), family, ip)) >= 0; }))
            << family << ip;
        win->lvdata->selectionModel()->setCurrentIndex(
            win->DeviceList()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Counts rows by nDevType for the failure message. The remainder keeps larger types inside the
    // array: 11 would count as 2. Only the five slots of the known families are printed.
    std::string Families() const {
        int per[9] = {};
        for (int r = 0; r < win->DeviceList()->RowCount(); ++r)
            ++per[win->DeviceList()->Record(r)->nDevType % 9];
        return "G " + std::to_string(per[2]) + " J7 " + std::to_string(per[3]) + " J3 " +
               std::to_string(per[6]) + " J6 " + std::to_string(per[7]) + " G2 " + std::to_string(per[8]);
    }
    // The second wait has a condition that is never true, so it always lasts its full 50 ms after
    // the last check has ended.
    void WaitChecks() {
        ASSERT_TRUE(WaitUntil([&] { return win->ChecksRunning() == 0; }));
        WaitUntil([] { return false; }, 50);
    }
};

}  // namespace

// Each family goes through the same round: select, step 3, a cancelled prompt, then a confirmed
// one. prefill is the password the prompt must offer for that family. The cases share one window,
// and each must end on step 2 for the next Select to work.
TEST_F(Wizard, QuickSetMovesACameraOfEveryFamily) {
    struct Case {
        int family;
        int camera;
        const char* prefill;
    } cases[] = {{kFamilyG, 0, ""},
                 {kFamilyG2, 1, ""},
                 {kFamilyJ3, 2, "qorbe"},
                 {kFamilyJ6, 3, ""},
                 {kFamilyJ7, 4, ""}};
    ToStepTwo();
    Screenshot(win.get(), "wizard_step2_en");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        std::string ip = "127.0.0." + std::to_string(11 + c.camera);
        std::string moved = "127.0.9." + std::to_string(11 + c.camera);
        Select(c.family, ip);
        win->btnNext->click();
        ASSERT_EQ(win->Step(), 3);
        EXPECT_EQ(win->edtip->text().toStdString(), ip);
        WaitChecks();
        EXPECT_TRUE(win->btnNext->isEnabled());  // the page answered 200
        if (c.family == kFamilyG) Screenshot(win.get(), "wizard_step3_en");

        // Cancel sends nothing and stays on step 3.
        script->prompts.clear();
        // An empty optional plays the user who cancels the account prompt.
        script->accounts = {std::nullopt};
        win->btnQset->click();
        EXPECT_EQ(win->Step(), 3);
        ASSERT_EQ(script->prompts.size(), 1u);
        EXPECT_EQ(script->prompts[0].user, "admin");
        EXPECT_EQ(script->prompts[0].password, c.prefill);
        // Gives a request sent by mistake time to arrive, since an immediate look at the address
        // would prove nothing.
        WaitUntil([] { return false; }, 200);
        EXPECT_EQ(cams->Camera(c.camera).ip, ip);

        script->accounts = {TAccount{"admin", "secret"}};
        // Taken before the click, so a box that appears during the click still counts as new.
        size_t boxes = script->boxes.size();
        win->btnQset->click();
        EXPECT_EQ(win->Step(), 2);  // back to the search
        // Asks the simulated camera itself, so a list that merely shows the new address can't
        // satisfy this.
        ASSERT_TRUE(WaitUntil([&] { return cams->Camera(c.camera).ip == moved; }))
            << cams->Camera(c.camera).ip;
        // The success box is awaited for J7 only; for the other families the changed address is
        // the proof.
        if (c.family == kFamilyJ7) {
            ASSERT_TRUE(WaitUntil([&] { return script->boxes.size() > boxes; }));
            EXPECT_EQ(script->boxes.back().text, "Set Succeeful!");
        }
        // It reappears with its new address.
        ASSERT_TRUE(WaitUntil([&] { return RowOf(win->DeviceList(), c.family, moved) >= 0; }));
    }
}

TEST_F(Wizard, QuickSetOfTheSameAddressAndStepsFourAndFive) {
    script->adapters[0].ip = "127.0.0.20";  // PC in the cameras' own subnet
    script->adapters[0].mask = "255.0.0.0";
    ToStepTwo();
    Select(kFamilyG2, "127.0.0.12");
    win->btnNext->click();
    WaitChecks();
    script->accounts = {TAccount{"admin", "secret"}};
    win->btnQset->click();
    // An ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(script->boxes.empty());
    EXPECT_EQ(script->boxes.back().text, "It's same to the setting,don't need set again!");
    EXPECT_TRUE(script->prompts.empty());

    win->btnNext->click();
    ASSERT_EQ(win->Step(), 4);
    // The result text is read only after btn1 is enabled; before that the check may still be
    // writing it.
    ASSERT_TRUE(WaitUntil([&] { return win->btn1->isEnabled(); }));
    EXPECT_EQ(win->edtserver->text(), "ddns.camsim.test");
    // No DDNS service here: the check fails with a reason of its own.
    EXPECT_TRUE(win->mmo1->toPlainText().contains("The device has been checked failedly!: Can not connect"))
        << win->mmo1->toPlainText().toStdString();
    Screenshot(win.get(), "wizard_step4_en");
    win->btnNext->click();
    ASSERT_EQ(win->Step(), 5);
    WaitChecks();
    EXPECT_EQ(win->edt1->text(), "127.0.0.12");
    EXPECT_EQ(win->edturl->text(), "http://127.0.0.12:8001");
    // The camera names no DDNS user, so there is no outer address to reach.
    EXPECT_EQ(win->mmoinfo->toPlainText(),
              QString::fromUtf8("Checking...\tFailed，Can not connect the serverddns.camsim.test"));
    Screenshot(win.get(), "wizard_step5_en");
    // The answer must be in place before the click, because the box is answered while the click is
    // being handled.
    script->boxAnswer = IDNO;  // "set up others?" No: stays and checks again
    win->btnNext->click();
    EXPECT_EQ(win->Step(), 5);
    script->boxAnswer = IDYES;
    win->btnNext->click();
    EXPECT_EQ(win->Step(), 2);
}

// A page that answers 404 must block Next but leave manual set usable, since changing the address
// may be how the camera becomes reachable.
TEST_F(Wizard, UnreachableDeviceBlocksNextAndManualSetSendsTheEdits) {
    script->httpStatus = 404;
    ToStepTwo();
    Select(kFamilyJ7, "127.0.0.15");
    win->btnNext->click();
    WaitChecks();
    EXPECT_FALSE(win->btnNext->isEnabled());
    EXPECT_EQ(win->lblhint->text(), "The IP Camera can not access,Please check it!");
    EXPECT_TRUE(win->btnManualSet->isEnabled());
    TDevInfo edited;
    ASSERT_TRUE(win->Searchers());
    // A copy of the selected device's data, so everything except the IP and port edited below
    // stays as the device reported it.
    edited = win->Steps().OldData();
    edited.szIP = "127.0.0.45";
    edited.Port = 9050;
    script->manual = edited;
    script->accounts = {TAccount{"admin", "wrong"}};
    win->btnManualSet->click();
    ASSERT_EQ(script->prompts.size(), 1u);
    EXPECT_EQ(script->prompts[0].password, "qorbe");  // J7 by manual set
    ASSERT_TRUE(WaitUntil([&] {
        return !script->boxes.empty() &&
               script->boxes.back().text == "Set Failed，Username or Password is wrong!";
    }));
    EXPECT_EQ(cams->Camera(4).ip, "127.0.0.15");

    // A refused value names its field and sends nothing.
    win->btnNext->click();  // back on step 3 with the same device
    // 300 is over 255, the most one part of an IPv4 address can hold.
    edited.szIP = "127.0.0.300";
    script->manual = edited;
    // The prompt from the first attempt is still in the list, so the test compares counts instead
    // of expecting an empty list.
    size_t prompts = script->prompts.size();
    win->btnManualSet->click();
    EXPECT_EQ(script->prompts.size(), prompts);
    EXPECT_NE(script->boxes.back().text.find("Current IP Address"), std::string::npos)
        << script->boxes.back().text;
}

// Two Prev clicks from step 2 pass step 1 and end at the mode choice, where the set is gone and
// the list is empty. Choosing the mode again must build a new set that can search once more.
TEST_F(Wizard, PrevToModeChoiceFreesTheSetAndJ6SelectionAsksThreeQueries) {
    ToStepTwo();
    EXPECT_TRUE(win->Searchers()->Searching());
    Select(kFamilyJ6, "127.0.0.14");
    // The three answers fill the step-4 values for the selected device.
    ASSERT_TRUE(WaitUntil([&] { return win->Steps().DdnsServer() == "ddns.camsim.test"; }));
    win->btnprev->click();
    win->btnprev->click();
    EXPECT_EQ(win->Step(), 0);
    EXPECT_EQ(win->Searchers(), nullptr);
    EXPECT_EQ(win->DeviceList()->RowCount(), 0);
    EXPECT_FALSE(win->btnNext->isVisible());
    win->btnkestrixmode->click();
    ASSERT_NE(win->Searchers(), nullptr);
    EXPECT_FALSE(win->Searchers()->Searching());  // step 1 does not search
    // Starts from step 1 here and proves that the new set finds the cameras again.
    ToStepTwo();
}

// Mostly a run for screenshots; the step 1 caption is the one text compared. The language changes
// back on step 5, and four Prev clicks then reach step 1 in English.
TEST_F(Wizard, ChineseCaptions) {
    win->SetLanguage(TFinderLang::CHS);
    Screenshot(win.get(), "mode_choice_chs");
    win->btnkestrixmode->click();
    Screenshot(win.get(), "wizard_step1_chs");
    EXPECT_EQ(win->Label1->text(), QString::fromUtf8("第一步：连接线缆"));
    win->btnNext->click();
    ASSERT_TRUE(WaitUntil([&] { return win->DeviceList()->RowCount() >= 25; }));
    Screenshot(win.get(), "wizard_step2_chs");
    Select(kFamilyJ3, "127.0.0.13");
    win->btnNext->click();
    WaitChecks();
    Screenshot(win.get(), "wizard_step3_chs");
    win->btnNext->click();
    WaitChecks();
    Screenshot(win.get(), "wizard_step4_chs");
    win->btnNext->click();
    WaitChecks();
    Screenshot(win.get(), "wizard_step5_chs");
    win->SetLanguage(TFinderLang::ENU);
    win->btnprev->click();
    win->btnprev->click();
    win->btnprev->click();
    win->btnprev->click();
    Screenshot(win.get(), "wizard_step1_en");
}

// Counts the requests at a fake device. It uses a window of its own because the J6 address and
// port must be in the settings before the window is built from them.
TEST_F(Wizard, J6SelectionSendsExactlyThreeQueries) {
    CFakeDevice device("127.0.0.51");
    script->env.settings.j6 = {0, "127.0.0.51", device.Port()};
    TfrmDev w(script->env);
    w.show();
    w.btnkestrixmode->click();
    w.btnNext->click();
    // Puts a row straight into the model, without a search. The new row is the last, so its index
    // is the count less one.
    auto add = [&](int family, const char* mac) {
        auto rec = std::make_unique<TDevInfo>();
        rec->nDevType = family;
        rec->szMac = mac;
        rec->szSN = "20240600000001";
        rec->szIP = "127.0.0.51";
        rec->nCnt = 100;
        w.DeviceList()->AppendRow(std::move(rec), {"x", "y", "127.0.0.51"});
        return w.DeviceList()->RowCount() - 1;
    };
    auto queries = [&] {  // the J6 requests other than searches that reached the device
        int n = 0;
        std::string d;
        // Reads until 400 ms pass with nothing received, so each call empties what has arrived and
        // the caller must add up the results.
        while (!(d = device.Receive(400)).empty()) {
            // The command is in bytes 2 and 3, low byte first: 12 0F gives 0x0F12. The uint8_t
            // casts keep bytes of 0x80 and above from turning negative. A packet under four bytes
            // counts as command 0 and is ignored.
            uint16_t cmd = d.size() < 4 ? 0 : static_cast<uint16_t>(uint8_t(d[2]) | uint8_t(d[3]) << 8);
            n += cmd == 0x0F0F || cmd == 0x0F12 || cmd == 0x0F13;
        }
        return n;
    };
    int g = add(kFamilyG, "001A2B3C4D5F");
    int j6 = add(kFamilyJ6, "001A2B3C4D5E");
    // The G row goes first to show that selecting another family sends none of these queries.
    w.lvdata->selectionModel()->setCurrentIndex(
        w.DeviceList()->index(g, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(queries(), 0);
    w.lvdata->selectionModel()->setCurrentIndex(
        w.DeviceList()->index(j6, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    int n = 0;
    WaitUntil(
        [&] {
            n += queries();
            return n >= 3;
        },
        3000);
    // Having reached three, the test listens a little longer, so a fourth query would break the
    // exact count.
    WaitUntil([] { return false; }, 300);
    n += queries();
    EXPECT_EQ(n, 3);
    w.close();
}

// Closing the wizard while its page check waits for a slow camera page: the window goes at once.
TEST_F(Wizard, ClosingDuringASlowCheckLeavesAtOnce) {
    suite_test::CSlowServer slow(-1);
    script->WebVia(slow.Port());
    ToStepTwo();
    Select(kFamilyG, "127.0.0.11");
    win->btnNext->click();
    ASSERT_EQ(win->Step(), 3);
    // Closing must happen while a check is truly under way, so the test waits until the slow
    // server has accepted its connection.
    ASSERT_TRUE(WaitUntil([&] { return slow.Accepted() > 0; }));
    ASSERT_GT(win->ChecksRunning(), 0);
    // Closing and destroying are timed apart, so a wait for the worker shows up in whichever step
    // holds it.
    EXPECT_LT(MsTaken([&] { win->close(); }), 200);
    EXPECT_LT(MsTaken([&] { win.reset(); }), kDestroyBoundMs);
    // The override cursor belongs to the whole application and would outlast the window if it were
    // not restored.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(LetWorkersEnd());
}

// In Chinese the wizard's boxes are Chinese throughout: their buttons from the toolkit's translations,
// which follow the language the user picks (back in English they are English), and their titles in
// full in the title bar.
TEST_F(Wizard, BoxesSpeakThePickedLanguageAndShowTheirTitles) {
    script->ShowRealBoxes("box_wizard");
    // Emitting activated by hand takes the path of a user's pick; the signal alone does not move
    // the combo box's index.
    win->cbblan->activated(1);  // 中文简体
    ToStepTwo();
    Select(kFamilyG2, "127.0.0.12");
    win->btnNext->click();
    WaitChecks();
    win->btnNext->click();
    WaitChecks();
    win->btnNext->click();
    WaitChecks();
    ASSERT_EQ(win->Step(), 5);
    script->boxAnswer = IDNO;
    win->btnNext->click();  // "set up others?"
    ASSERT_EQ(script->shown.size(), 1u);
    EXPECT_EQ(script->boxes[0].text, "网络摄像机已设置完成，是否设置其他设备?");
    EXPECT_EQ(script->shown[0].title.toStdString(), "提示");
    EXPECT_EQ(script->shown[0].buttons.join(" | ").toStdString(), "是(&Y) | 否(&N)");
    // A box narrower than its title needs would have the title cut.
    EXPECT_GE(script->shown[0].width, script->shown[0].titleNeeds);
    EXPECT_EQ(win->Step(), 5);

    // A short message keeps room for its title.
    win->btnprev->click();
    win->btnprev->click();
    ASSERT_EQ(win->Step(), 3);
    script->adapters[0].ip = "127.0.0.20";  // the camera is in the PC's subnet already
    script->adapters[0].mask = "255.0.0.0";
    script->boxAnswer = IDOK;
    // The same-address box leaves the wizard on step 3, so the same button can bring it up again
    // in each language below.
    win->btnQset->click();
    ASSERT_EQ(script->shown.size(), 2u);
    EXPECT_EQ(script->shown[1].title.toStdString(), "提示");
    EXPECT_EQ(script->shown[1].buttons.join(" | ").toStdString(), "确定");
    EXPECT_GE(script->shown[1].width, script->shown[1].titleNeeds);

    win->cbblan->activated(2);  // 中文繁体
    win->btnQset->click();
    ASSERT_EQ(script->shown.size(), 3u);
    EXPECT_EQ(script->shown[2].buttons.join(" | ").toStdString(), "確定");

    win->cbblan->activated(0);  // English
    win->btnQset->click();
    ASSERT_EQ(script->shown.size(), 4u);
    EXPECT_EQ(script->shown[3].title.toStdString(), "Information");
    EXPECT_EQ(script->shown[3].buttons.join(" | ").toStdString(), "OK");
}

// The version column shows a G camera's whole version in Chinese, the longest camsim gives
// ("3.2.0.1:1.0.4.255": its last number is the camera's index, a byte).
TEST_F(Wizard, VersionColumnShowsAGCamerasWholeVersion) {
    {
        // The simulator's data is changed under its lock, and the block releases the lock before
        // the search begins.
        std::lock_guard<std::mutex> lock(cams->world.lock);
        cams->world.cameras[0].index = 255;
    }
    win->SetLanguage(TFinderLang::CHS);
    ToStepTwo();
    const int row = RowOf(win->DeviceList(), kFamilyG, "127.0.0.11");
    ASSERT_GE(row, 0);
    const QString version = win->DeviceList()->Text(row, CDeviceListModel::colVersion);
    ASSERT_EQ(version.toStdString(), "3.2.0.1:1.0.4.255");
    // The cell's text is cut unless the column holds it beside the cell's margins.
    const int margin =
        win->lvdata->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, win->lvdata) + 1;
    // The margin applies on both sides of the text, so it is added twice.
    EXPECT_GE(win->lvdata->columnWidth(CDeviceListModel::colVersion),
              win->lvdata->fontMetrics().horizontalAdvance(version) + 2 * margin);
    win->lvdata->selectionModel()->setCurrentIndex(
        win->DeviceList()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Screenshot(win.get(), "wizard_step2_version_chs");
}
