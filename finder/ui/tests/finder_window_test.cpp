// The advanced finder form against camsim on loopback: listing, ageing, applying per family.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <mutex>

#include "finder/device_list_model.h"
#include "finder/discovery_defaults.h"
#include "finder/discovery_set.h"
#include "finder/msg_box.h"
#include "finder/ui/frm_dev.h"
#include "finder/ui/frm_dev_finder.h"
#include "finder/ui/tests/ui_fixture.h"
#include "platform/clock.h"

using namespace finder_wire;

namespace {

// Starts each test with the main window's advanced form open on the simulated cameras. The base
// SetUp has to run first because it provides the window that the form is opened from.
class Finder : public DevWindowTest {
  protected:
    void SetUp() override {
        DevWindowTest::SetUp();
        OpenAdvancedForm(win.get(), &form);
    }
    // Rows arrive as cameras answer, so this waits until the pair of family and address is listed;
    // the address alone is ambiguous, since one camera can appear under several families. A failed
    // assertion returns only from this helper, and the calling test goes on.
    void Select(int family, const std::string& ip) {
        int row = -1;
        ASSERT_TRUE(WaitUntil([&] { return (row = RowOf(form->DeviceList(), family, ip)) >= 0; }))
            << family << ip;
        // As a click does: the row becomes the current one and the selection.
        form->ListView->setCurrentIndex(form->DeviceList()->index(row, 0));
    }

    // Belongs to the window. After btnprev closes the form this pointer must not be used; a test
    // that reopens the form fetches it again with win->Finder().
    TfrmDevFinder* form = nullptr;
};

}  // namespace

// Applies a name and a port once per family, each time to a different camera, and checks the
// result in the simulator rather than in the form.
TEST_F(Finder, ListsEveryFamilyAndAppliesNameAndPort) {
    EXPECT_EQ(form->edCurIP->text(), "127.0.9.1");
    struct Case {
        int family;
        // Index of the simulated camera; its address ends in 11 plus the index, so camera 2 is
        // 127.0.0.13.
        int camera;
        bool prompt;
        const char* prefill;
        // False for the one family whose name is not checked after Apply; its port still is.
        bool nameChanges;
    } cases[] = {{kFamilyJ3, 2, true, "qorbe", true},
                 {kFamilyJ6, 3, false, "", true},
                 {kFamilyJ7, 4, true, "", true},
                 {kFamilyG, 0, true, "", false},
                 {kFamilyG2, 1, true, "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        std::string ip = "127.0.0." + std::to_string(11 + c.camera);
        Select(c.family, ip);
        EXPECT_EQ(form->edtip->text().toStdString(), ip);
        EXPECT_TRUE(form->btnapply->isEnabled());
        if (c.family == kFamilyJ3) Screenshot(win.get(), "finder_selection_en");
        std::string name = "yard " + std::to_string(c.camera);
        form->edtname->setText(QString::fromStdString(name));
        // The port is distinct for each camera, 9202 for camera 2, so a set that reached the wrong
        // camera cannot pass.
        form->httpport->setValue(9200 + c.camera);
        // Cleared so that the count below covers this family's prompt alone; the boxes are left to
        // collect over all rounds.
        script->prompts.clear();
        script->accounts = {TAccount{"admin", "secret"}};
        form->btnapplyClick();
        // The scripted prompt is answered inside btnapplyClick(), so it can be counted at once.
        // The camera changes only after the command has travelled over loopback, hence the wait
        // below.
        ASSERT_EQ(script->prompts.size(), c.prompt ? 1u : 0u);
        if (c.prompt) {
            EXPECT_EQ(script->prompts[0].password, c.prefill);
        }
        ASSERT_TRUE(WaitUntil([&] { return cams->Camera(c.camera).httpPort == 9200 + c.camera; }))
            << cams->Camera(c.camera).httpPort;
        if (c.nameChanges) {  // J3 sends each changed value in a command of its own
            EXPECT_TRUE(WaitUntil([&] { return cams->Camera(c.camera).name == name; }))
                << cams->Camera(c.camera).name;
        }
    }
    // After the G2 success the list was emptied and searched again.
    ASSERT_TRUE(WaitUntil([&] { return form->DeviceList()->RowCount() >= 25; }));
    ASSERT_TRUE(WaitUntil([&] { return !script->boxes.empty(); }));  // the J7 answer
    bool j7Box = false;
    // The boxes of all five rounds are in one list and the answers come when they come, so the J7
    // text is looked for at every position.
    for (const TBoxCall& b : script->boxes) j7Box |= b.text == "设置成功!";
    EXPECT_TRUE(j7Box);
}

TEST_F(Finder, WrongG2AccountIsReportedAndTheListStays) {
    Select(kFamilyG2, "127.0.0.12");
    script->accounts = {TAccount{"admin", "wrong"}};
    form->btnapplyClick();
    ASSERT_TRUE(WaitUntil([&] { return !script->boxes.empty(); }));
    EXPECT_EQ(script->boxes.back().text,
              "The device refused the account or did not answer; nothing was changed.");
    // A success would have emptied the list and searched again; rows still present as soon as the
    // box appears show that the refusal left it alone.
    EXPECT_GE(form->DeviceList()->RowCount(), 25);
}

// Apply has to hold its own copy of the record before it prompts. Once the list is cleared no row
// is left to read the target from, yet port 9333 must still reach camera 2.
TEST_F(Finder, RowAgingOutBehindThePromptStillAppliesItsOwnDevice) {
    Select(kFamilyJ3, "127.0.0.13");
    form->httpport->setValue(9333);
    script->accounts = {TAccount{"admin", "secret"}};
    script->onPrompt = [&] { form->DeviceList()->Clear(); };  // the row goes while the prompt is open
    form->btnapplyClick();
    ASSERT_TRUE(WaitUntil([&] { return cams->Camera(2).httpPort == 9333; }));
}

TEST_F(Finder, J7AnswersAreShownHoweverLateTheyCome) {
    Select(kFamilyJ7, "127.0.0.15");
    form->httpport->setValue(9404);
    // Starts at the present time, so nothing jumps until Advance() is called.
    CFakeClock clock(Now());
    // Each set goes out now; its answer is read once the event loop runs, which is an hour later.
    script->accounts = {TAccount{"admin", "wrong"}};
    form->btnapplyClick();
    clock.Advance(3600);
    ASSERT_TRUE(WaitUntil([&] { return script->boxes.size() == 1; }));
    EXPECT_EQ(script->boxes[0].text, "设置失败，用户名或密码错误!");
    EXPECT_EQ(script->boxes[0].caption, "提示");
    // A simulated camera reports 0 until a port has been set, so 0 here means that the refused
    // command changed nothing.
    EXPECT_EQ(cams->Camera(4).httpPort, 0);

    script->accounts = {TAccount{"admin", "secret"}};
    form->btnapplyClick();
    clock.Advance(3600);
    // The boxes add up over the test: the refusal is entry 0 and the success entry 1.
    ASSERT_TRUE(WaitUntil([&] { return script->boxes.size() == 2; }));
    EXPECT_EQ(script->boxes[1].text, "设置成功!");
    EXPECT_EQ(script->boxes[1].caption, "提示");
    EXPECT_EQ(script->boxes[1].flags, MB_OK);
    EXPECT_EQ(cams->Camera(4).httpPort, 9404);
}

TEST_F(Finder, RowThatGoesLeavesThePaneAsTypedAndApplyGoesNowhere) {
    TDevInfo rec;
    // Checks the state without a selection, in which the pane keeps what it showed but leads to no
    // device, and then tries both actions. Passing the expected values in lets it run after each
    // way of losing the row.
    auto typed = [&](const char* name, int port, const char* ip) {
        EXPECT_FALSE(form->SelectedRecord(&rec)) << "now on " << rec.nDevType << " " << rec.szIP;
        EXPECT_TRUE(form->ListView->selectionModel()->selectedRows().isEmpty());
        EXPECT_EQ(form->edtname->text(), name);
        EXPECT_EQ(form->httpport->value(), port);
        EXPECT_EQ(form->edtip->text(), ip);
        EXPECT_FALSE(form->btnapply->isEnabled());
        EXPECT_FALSE(form->btnFill->isEnabled());
        // Apply and Auto Config have no camera to go to: no prompt, no question, nothing sent.
        script->accounts = {TAccount{"admin", "secret"}};
        // With an account and a yes at hand, an unwanted prompt or question would be answered and
        // carried through, and the checks below would see it.
        script->boxAnswer = IDYES;
        // The handlers are called directly because click() does nothing on a disabled button; they
        // have to refuse on their own.
        form->btnapplyClick();
        form->btnFillClick();
        EXPECT_TRUE(script->prompts.empty());
        EXPECT_TRUE(script->boxes.empty());
    };

    // The user edits camera 4's J7 row; the camera falls silent and the row ages out.
    Select(kFamilyJ7, "127.0.0.15");
    form->edtname->setText("porch");
    form->httpport->setValue(9444);
    form->edtip->setText("127.0.0.55");
    {
        // The simulator answers from this same list while the test runs, so it is changed only
        // under the lock.
        std::lock_guard<std::mutex> lock(cams->world.lock);
        // Camera 4 is the last entry, so removing it leaves indexes 0 to 3 valid for the checks at
        // the end.
        cams->world.cameras.pop_back();
    }
    ASSERT_TRUE(WaitUntil([&] { return RowOf(form->DeviceList(), kFamilyJ7, "127.0.0.15") < 0; }));
    typed("porch", 9444, "127.0.0.55");
    Screenshot(win.get(), "finder_row_gone_en");

    // Selecting a row shows that row again, with Apply.
    Select(kFamilyJ3, "127.0.0.13");
    EXPECT_EQ(form->edtname->text(), "cam 2");
    EXPECT_EQ(form->edtip->text(), "127.0.0.13");
    EXPECT_TRUE(form->btnapply->isEnabled());
    EXPECT_TRUE(form->btnFill->isEnabled());

    // Find empties the list the same way, and the rows it finds again stay unselected.
    form->edtname->setText("yard");
    form->btnsearch->click();
    // Port 8002 and the address come from the J3 row selected above; only the name was typed over.
    // The first check meets the list just emptied, the second the list filled again.
    typed("yard", 8002, "127.0.0.13");
    // Five cameras gave 25 rows, five each, so the four that are left give 20.
    ASSERT_TRUE(WaitUntil([&] { return form->DeviceList()->RowCount() >= 20; }));
    typed("yard", 8002, "127.0.0.13");
    // Nothing was ever applied, so the remaining cameras still have their initial names and no
    // port set.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cams->Camera(i).name, "cam " + std::to_string(i));
        EXPECT_EQ(cams->Camera(i).httpPort, 0);
    }
}

TEST_F(Finder, EmptyPortFindAndAgeing) {
    Select(kFamilyJ7, "127.0.0.15");
    // clear() empties the text but leaves value() at the last number, so an empty port can be
    // recognised only by the text.
    form->httpport->clear();
    form->btnapplyClick();
    ASSERT_FALSE(script->boxes.empty());
    EXPECT_EQ(script->boxes.back().text, "Please input HTTP port. ");
    // The port is checked before the account is asked for, so a user is not prompted for a command
    // that cannot be sent.
    EXPECT_TRUE(script->prompts.empty());

    form->btnsearch->click();
    // Read right after the click, before any answer has been handled: Find empties the list and
    // updates the count at once.
    EXPECT_EQ(form->lblDevNum->text(), "Count: 0");
    ASSERT_TRUE(WaitUntil([&] { return form->DeviceList()->RowCount() >= 25; }));
    cams->Stop();
    // A silent camera's row goes only after its age limit has passed, hence the longer limit of 15
    // seconds.
    ASSERT_TRUE(WaitUntil([&] { return form->DeviceList()->RowCount() == 0; }, 15000));
    EXPECT_EQ(form->lblDevNum->text(), "Count: 0");
}

TEST_F(Finder, AutoConfigFromThePcAdapter) {
    Select(kFamilyJ3, "127.0.0.13");
    // Any entry but the fixed address, index 2, makes Auto Config stop with a message.
    form->cbbnettype->setCurrentIndex(1);
    script->boxAnswer = IDYES;
    form->btnFillClick();
    EXPECT_EQ(script->boxes.back().text,
              "The network is not \"Fixed IP\", this operation could not be done.");
    // Selecting another row and coming back reloads the pane from the record, which undoes the
    // network type chosen above; selecting the row that is already current would change nothing.
    Select(kFamilyG2, "127.0.0.12");
    Select(kFamilyJ3, "127.0.0.13");
    ASSERT_EQ(form->cbbnettype->currentIndex(), 2);
    script->accounts = {TAccount{"admin", "secret"}};
    form->btnFillClick();
    EXPECT_EQ(form->edtip->text(), "127.0.9.13");
    EXPECT_EQ(form->edtnetmask->text(), "255.255.255.0");
    ASSERT_TRUE(WaitUntil([&] { return cams->Camera(2).ip == "127.0.9.13"; }));
}

TEST_F(Finder, SortingKeepsTheSelectionOnItsDevice) {
    Select(kFamilyJ7, "127.0.0.14");
    form->ListView->horizontalHeader()->sectionClicked(2);
    TDevInfo rec;
    ASSERT_TRUE(form->SelectedRecord(&rec));
    EXPECT_EQ(rec.nDevType, kFamilyJ7);
    EXPECT_EQ(rec.szIP, "127.0.0.14");
    form->ListView->horizontalHeader()->sectionClicked(2);
    ASSERT_TRUE(form->SelectedRecord(&rec));
    EXPECT_EQ(rec.szIP, "127.0.0.14");
}

TEST_F(Finder, ChineseAndPaneStates) {
    Select(kFamilyJ6, "127.0.0.14");
    ASSERT_TRUE(WaitUntil([&] {
        return form->edtnetout->text() == "http://.camsim.test" || !form->edVersion->text().isEmpty();
    }));
    win->btnprev->click();
    EXPECT_EQ(win->Finder(), nullptr);
    win->SetLanguage(TFinderLang::CHS);
    win->btnadvance->click();
    // Leaving advanced mode closed the old form, so the pointer is fetched anew; the new form
    // starts in the language set in between.
    form = win->Finder();
    ASSERT_TRUE(WaitUntil([&] { return form->DeviceList()->RowCount() >= 25; }));
    Select(kFamilyJ3, "127.0.0.13");
    Screenshot(win.get(), "finder_selection_chs");
    form->ListView->selectionModel()->clearSelection();
    EXPECT_FALSE(form->edtip->isEnabled());
    EXPECT_EQ(form->edtip->text(), "0.0.0.0");
    Screenshot(win.get(), "finder_none_chs");
}

// After Apply moves the selected camera, the pane's inner address follows it once the list shows the
// new address (and a new port at the next search), without selecting the row again; what the user
// typed stays.
TEST_F(Finder, PaneFollowsTheAppliedAddressOnceTheListShowsIt) {
    win->SetLanguage(TFinderLang::CHS);  // the language the fault was seen in
    win->btnprev->click();
    win->btnadvance->click();
    form = win->Finder();
    ASSERT_TRUE(WaitUntil([&] { return form->DeviceList()->RowCount() >= 25; }));
    Select(kFamilyG, "127.0.0.11");
    // Kept because only the address is changed first; the same port has to appear in the inner
    // address before and after.
    const int port = form->httpport->value();
    EXPECT_EQ(form->edtnetin->text().toStdString(), "http://127.0.0.11:" + std::to_string(port));
    form->edtip->setText("127.0.0.31");
    script->accounts = {TAccount{"admin", "secret"}};
    form->btnapplyClick();
    ASSERT_TRUE(WaitUntil([&] { return RowOf(form->DeviceList(), kFamilyG, "127.0.0.31") >= 0; }));
    TDevInfo rec;
    // The selection has to follow the device to its new address, though the address is part of how
    // a row is found.
    ASSERT_TRUE(form->SelectedRecord(&rec));
    EXPECT_EQ(rec.szIP, "127.0.0.31");
    EXPECT_EQ(form->edtnetin->text().toStdString(), "http://127.0.0.31:" + std::to_string(port));
    EXPECT_EQ(form->edtip->text(), "127.0.0.31");
    Screenshot(win.get(), "finder_applied_address_chs");

    // A new port, which the list does not show; the name the user is typing stays.
    form->httpport->setValue(9231);
    script->accounts = {TAccount{"admin", "secret"}};
    form->btnapplyClick();
    // Typed after Apply but before the new port is known, so the refresh meets an unfinished edit
    // and may update the inner address only.
    form->edtname->setText("typing");
    ASSERT_TRUE(WaitUntil([&] { return form->edtnetin->text() == "http://127.0.0.31:9231"; }))
        << form->edtnetin->text().toStdString();
    EXPECT_EQ(form->httpport->value(), 9231);
    EXPECT_EQ(form->edtname->text(), "typing");
}
