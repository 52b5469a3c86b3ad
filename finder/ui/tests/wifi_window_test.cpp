// The WiFi dialogs and the advanced form's device tools against camsim's web pages on loopback.
#include <gtest/gtest.h>

#include <atomic>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "finder/device_list_model.h"
#include "finder/discovery_defaults.h"
#include "finder/discovery_set.h"
#include "finder/msg_box.h"
#include "finder/tests/latched_camera.h"
#include "finder/ui/frm_dev.h"
#include "finder/ui/frm_dev_finder.h"
#include "finder/ui/qt_translations.h"
#include "finder/ui/tests/ui_fixture.h"
#include "finder/ui/wifi_dialogs.h"
#include "platform/tests/slow_server.h"
#include "tools/camsim/wifi/wifi_module.h"

using namespace finder_wire;

namespace {

// The user leaves a WiFi dialog by Escape or by its Cancel button.
void LeaveDialog(QWidget* dialog, bool escape) {
    // Escape is sent straight to the dialog, so no window needs the keyboard focus. Both
    // sendEvent() and click() return only after their handlers have run, which lets callers time
    // the closing by timing this one call.
    if (escape) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &esc);
    } else {
        // The button is looked up by object name through the base widget, so one helper serves all
        // three dialog classes. Each of them has to keep the name "btncancel", since findChild()
        // gives null for a name it does not find.
        dialog->findChild<QPushButton*>("btncancel")->click();
    }
}

// Five cameras with their web pages: camsim's WiFi pages on a listener per camera address.
class WifiCams {
  public:
    WifiCams() : wifi(1) {
        wifi.Start(&cams.world);
        for (int i = 0; i < 5; ++i) {
            std::string ip = "127.0.0." + std::to_string(11 + i);
            // This is EXPECT rather than ASSERT because the fatal gtest macros return from the
            // function, which a constructor does not allow.
            EXPECT_TRUE(servers[i].Start(&cams.world, i, ip, 0));
            // The port is known only after Start(). It is written back under the world's lock
            // because the module and the servers already started share that world.
            std::lock_guard lock(cams.world.lock);
            cams.world.cameras[i].port = servers[i].Port();
        }
    }
    // The body of a destructor runs before any member is destroyed, so the servers stop while the
    // module and the world they use still exist.
    ~WifiCams() {
        for (CSimHttpServer& s : servers) s.Stop();
    }
    void Set(int camera, const std::function<void(SimCamera&)>& change) {
        std::lock_guard lock(cams.world.lock);
        change(cams.world.cameras[camera]);
    }
    // Splits the line into words and returns the module's reply. Runs of blanks give no empty
    // words: "wifi 2 answer version" becomes the four words "wifi", "2", "answer" and "version".
    std::string Command(const std::string& line) {
        std::vector<std::string> args;
        for (const QString& w : QString::fromStdString(line).split(' ', Qt::SkipEmptyParts))
            args.push_back(w.toStdString());
        std::string reply;
        wifi.Command(args, &reply);
        return reply;
    }
    std::string Ip(int camera) const { return "127.0.0." + std::to_string(11 + camera); }
    int Port(int camera) { return servers[camera].Port(); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // world outlives the module and the servers that were given a pointer to it.
    CamsimWorld cams;
    CWifiModule wifi;
    CSimHttpServer servers[5];
};

// The texts keep the order of the list, so a comparison with the result checks the order of the
// networks as well as their names.
QStringList Entries(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
}

// Setting the current item from code does not emit itemClicked, so the signal is emitted by hand
// to run what a user's click would run. With duplicate names the first entry is taken. A missing
// entry ends only this helper, not the test that called it.
void ClickEntry(QListWidget* l, const QString& text) {
    auto found = l->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    l->setCurrentItem(found.first());
    emit l->itemClicked(found.first());
}

// Qt emits activated only when the user picks an item. setCurrentIndex() alone would change the
// text without running handlers tied to that signal, so it is emitted here.
void Choose(QComboBox* c, int index) {
    c->setCurrentIndex(index);
    emit c->activated(index);
}

class WifiDialogs : public ::testing::Test {
  protected:
    // The application object has to exist before any widget is made, and the cameras before the
    // scripted environment, whose settings are derived from them.
    void SetUp() override {
        EnsureWidgetApp();
        web = std::make_unique<WifiCams>();
        script = std::make_unique<ScriptedEnv>(web->cams.FinderSettings());
    }
    // Shows the dialog and waits for its settings to be read.
    template <class D>
    void ShowAndLoad(D* d) {
        // The limits are in milliseconds and are set before show(), because showing the dialog is
        // what starts the read.
        d->limits.readMs = d->limits.exchangeMs = 3000;
        d->show();
        // Busy() also turns false when the read failed, so passing this wait does not mean that
        // settings were loaded. Tests check the fields or the last box for that.
        ASSERT_TRUE(WaitUntil([&] { return !d->Busy(); }));
    }
    // Clicks and waits until no request is running. A click that starts no request, such as one
    // answered with a refusal, passes the wait at once, so the caller has to look at the box or
    // the camera's state to tell the cases apart.
    template <class D>
    void Press(D* d, QPushButton* b) {
        b->click();
        ASSERT_TRUE(WaitUntil([&] { return !d->Busy(); }));
    }
    // Gives an empty text when no box was shown, so that a comparison fails with a readable
    // message instead of reading from an empty list.
    std::string LastBox() const { return script->boxes.empty() ? "" : script->boxes.back().text; }

    // Declared before script, so the environment is destroyed first and the cameras after it.
    std::unique_ptr<WifiCams> web;
    std::unique_ptr<ScriptedEnv> script;
};

// Follows one camera through the whole dialog: the values read, a scan, a WEP network picked only
// to see the panels change, then a WPA network that is really applied. The outcome is read from
// the simulated camera, not from the dialog's own fields.
TEST_F(WifiDialogs, GReadsScansChoosesAndAppliesThenTheCameraRestarts) {
    TfrmSetWifi d(script->env, nullptr);
    d.FRemoteurl = web->Ip(0), d.FPort = web->Port(0), d.fuser = "admin", d.fpwd = "secret", d.Fdevtype = 2;
    ShowAndLoad(&d);
    EXPECT_EQ(d.edtSSID->text(), "Office");
    EXPECT_TRUE(d.chkusewifi->isChecked());
    EXPECT_EQ(d.cbbsmode->currentIndex(), 4);  // WPA2 AES
    EXPECT_EQ(d.edtSPWD->text(), "office-key");
    EXPECT_EQ(d.edtSPWD->echoMode(), QLineEdit::Password);
    // isHidden() asks for the widget's own state and not for that of its parents, so the panel
    // checks do not depend on what else is on screen.
    EXPECT_TRUE(d.pnl1->isHidden());
    Screenshot(&d, "wifi_g_loaded_en");

    Press(&d, d.btnsearch);
    EXPECT_EQ(Entries(d.lstWifi), QStringList({"Office", "Lab 2", "Guest", "Old Cam"}));
    ClickEntry(d.lstWifi, "Old Cam");
    EXPECT_EQ(d.edtSSID->text(), "Old Cam");
    EXPECT_EQ(d.cbbnettype->currentIndex(), 1);  // ad hoc
    EXPECT_EQ(d.cbbsmode->currentIndex(), 1);    // WEP shows its panel, hides the shared key
    EXPECT_FALSE(d.pnl1->isHidden());
    EXPECT_TRUE(d.edtSPWD->isHidden());
    Screenshot(&d, "wifi_g_wep_en");

    ClickEntry(d.lstWifi, "Lab 2");  // WPA TKIP, a blank in the SSID
    EXPECT_EQ(d.cbbsmode->currentIndex(), 3);
    // The blank and the semicolon are not plain characters in a request's query. The camera must
    // hold the very same text afterwards, which shows that the key is encoded on the way out and
    // decoded in full.
    d.edtSPWD->setText("my key; 1");
    Press(&d, d.btnset);
    EXPECT_EQ(LastBox(), "Set WIFI succeeed!");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    SimWifiState s = web->wifi.State(0);
    EXPECT_EQ(s.ssid, "Lab 2");
    EXPECT_EQ(s.security, TSimSecurity::Wpa);
    // "Lab 2" was listed as WPA with TKIP, so the camera must be left with the AES flag off. The
    // security type alone would not show that the cipher was sent correctly.
    EXPECT_FALSE(s.aes);
    EXPECT_EQ(s.wpaKey, "my key; 1");
    EXPECT_EQ(s.channel, 5);  // the dialog always sends channel 5
    // The restart request followed: the camera's pages are silent for a moment.
    TCamTarget cam;
    cam.host = web->Ip(0), cam.port = static_cast<uint16_t>(web->Port(0)), cam.user = "admin", cam.password = "secret";
    // This request goes out beside the dialog. An empty first line means that no status line came
    // back. The check has to follow the apply directly, because the silence after a restart is
    // short.
    EXPECT_EQ(RunRawRequest(2, cam).firstLine, "");
    // A null override cursor means that each wait cursor the dialog set was also taken back.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Cancel or Escape while a camera is slow: the dialog goes at once, whether it is destroyed then or
// later, with the cursor and its held buttons back; the late answer reaches nothing.
TEST_F(WifiDialogs, ClosingWhileACameraIsSlowLeavesAtOnce) {
    // This peer accepts the connection and keeps the dialog waiting, so the dialog is still busy
    // when it is told to leave.
    suite_test::CSlowServer slow(-1);
    // Builds one of the three dialogs, aimed at the slow peer. The account fields are spelled
    // differently (fuser and fpwd in one class, FUser and FPwd in the others), so they are filled
    // before the pointer is turned into one to the common base class.
    auto make = [&](int kind) -> std::unique_ptr<CWifiDialog> {
        if (kind == 0) {
            auto d = std::make_unique<TfrmSetWifi>(script->env, nullptr);
            d->FRemoteurl = "127.0.0.1", d->FPort = slow.Port(), d->fuser = "admin", d->fpwd = "secret";
            return d;
        }
        if (kind == 1) {
            auto d = std::make_unique<Tfrmj3setwifi>(script->env, nullptr);
            d->FRemoteurl = "127.0.0.1", d->FPort = slow.Port(), d->FUser = "admin", d->FPwd = "secret";
            return d;
        }
        auto d = std::make_unique<TfrmG2SetWIFI>(script->env, nullptr);
        d->FRemoteurl = "127.0.0.1", d->FPort = slow.Port(), d->FUser = "admin", d->FPwd = "secret";
        return d;
    };
    for (int kind : {0, 1, 2}) {
        for (bool escape : {false, true}) {
            SCOPED_TRACE(std::to_string(kind) + (escape ? " Escape" : " Cancel"));
            std::unique_ptr<CWifiDialog> d = make(kind);
            // All six rounds share one server, so its count keeps growing. Taking the mark before
            // show() ensures that only this dialog's connection can satisfy the wait below.
            const int before = slow.Accepted();
            d->show();
            ASSERT_TRUE(WaitUntil([&] { return slow.Accepted() > before; }));
            ASSERT_TRUE(d->Busy());
            auto* search = d->findChild<QPushButton*>("btnsearch");
            ASSERT_NE(search, nullptr);
            // The search button is held while a request runs. After the dialog has left it must be
            // enabled again, although no answer has come.
            EXPECT_FALSE(search->isEnabled());
            long long ms = MsTaken([&] { LeaveDialog(d.get(), escape); });
            EXPECT_LT(ms, 200);
            EXPECT_FALSE(d->isVisible());
            EXPECT_FALSE(d->Busy());
            EXPECT_TRUE(search->isEnabled());
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
            // Gives events already queued a chance to reach the closed dialog while it still
            // exists. The empty list of boxes below then covers both this case and the
            // destruction.
            QCoreApplication::processEvents();
            EXPECT_LT(MsTaken([&] { d.reset(); }), kDestroyBoundMs);
            EXPECT_TRUE(script->boxes.empty());
            // The background work of this round has to end before the next one starts, or it could
            // disturb the counts and boxes of the next dialog.
            EXPECT_TRUE(LetWorkersEnd());
        }
    }
}

// Cancel or Escape right after Set, while the camera holds its answer to the set request it took:
// the dialog goes at once, and the sequence still ends as it would have: the restart reaches the
// camera (G and J3), or the G2 set is answered. Nothing is shown for a dialog that is gone.
TEST_F(WifiDialogs, CancelRightAfterSetStillRestartsTheCamera) {
    // The texts in set and restart are searched for in the request line, and setAnswer is the raw
    // reply to the set request. An empty restart marks the G2, where no restart request follows.
    struct Kind {
        const char* name;
        std::string set, restart, setAnswer;
    } kinds[] = {
        {"G", "/set_wifi.cgi?", "/reboot.cgi?",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"},
        {"J3", "cmd=setwirelessattr", "cmd=sysreboot", "HTTP/1.0 200 OK\r\nA: b\r\n\r\n[Success]\r\n"},
        {"G2", "wireless.cgi?network=", "", "HTTP/1.0 200 OK\r\n\r\n"},
    };
    for (const Kind& k : kinds) {
        for (bool escape : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (escape ? " Escape" : " Cancel"));
            // The camera holds its answer to a request containing k.set until Release(). Anything
            // else, including the dialog's first read, gets a 404, so the dialog loads quickly but
            // with no settings.
            CLatchedCamera cam(k.set, [&](const std::string& line) {
                return line.find(k.set) != std::string::npos
                           ? k.setAnswer
                           : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            });
            std::unique_ptr<CWifiDialog> d;
            // Points into a dialog on the heap. Moving the unique_ptr to d later moves only the
            // ownership, so the button stays valid until d.reset().
            QPushButton* set = nullptr;
            // The name is a plain C string. Building a std::string makes this compare the text and
            // not two pointers.
            if (k.name == std::string("G")) {
                auto g = std::make_unique<TfrmSetWifi>(script->env, nullptr);
                g->FRemoteurl = "127.0.0.1", g->FPort = cam.Port(), g->fuser = "admin", g->fpwd = "secret";
                ShowAndLoad(g.get());
                // The first read ended in a 404, so the network name is filled in by hand before
                // Set.
                g->edtSSID->setText("Home");
                set = g->btnset;
                d = std::move(g);
            } else if (k.name == std::string("J3")) {
                auto j3 = std::make_unique<Tfrmj3setwifi>(script->env, nullptr);
                j3->FRemoteurl = "127.0.0.1", j3->FPort = cam.Port(), j3->FUser = "admin",
                j3->FPwd = "secret";
                ShowAndLoad(j3.get());
                j3->edtssid->setText("Home");
                Choose(j3->cbbsafemode, 3);
                // Both key fields get the same text because this dialog refuses a mismatch before
                // anything is sent, and the test needs the set request to go out.
                j3->edtpwd1->setText("12345678");
                j3->edtpwd2->setText("12345678");
                set = j3->btn1;
                d = std::move(j3);
            } else {
                auto g2 = std::make_unique<TfrmG2SetWIFI>(script->env, nullptr);
                g2->FRemoteurl = "127.0.0.1", g2->FPort = cam.Port(), g2->FUser = "admin",
                g2->FPwd = "secret";
                ShowAndLoad(g2.get());
                g2->edtssid->setText("Home");
                set = g2->btnset;
                d = std::move(g2);
            }
            // The failed first read may have shown a message. Clearing the list here means the
            // final check counts only boxes shown after Set.
            script->boxes.clear();
            set->click();
            // Without this wait the dialog could be left before the camera has the set request,
            // which is a different case from the one tested here.
            ASSERT_TRUE(cam.WaitForRequest(k.set, 10000));
            long long ms = MsTaken([&] { LeaveDialog(d.get(), escape); });
            EXPECT_LT(ms, 200);
            EXPECT_FALSE(d->isVisible());
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
            d.reset();  // as the finder form does after the modal run
            // The answer is let go only after the dialog has been destroyed, so what follows it,
            // including the restart request, has to run without touching the dialog.
            cam.Release();
            if (!k.restart.empty()) {
                EXPECT_TRUE(cam.WaitForRequest(k.restart, 10000));
            }
            EXPECT_TRUE(LetWorkersEnd());
            QCoreApplication::processEvents();
            EXPECT_TRUE(script->boxes.empty());
            // The last request must be the restart, or for the G2 the set itself. This also shows
            // that nothing was sent after it.
            EXPECT_NE(cam.Requests().back().find(k.restart.empty() ? k.set : k.restart), std::string::npos);
        }
    }
}

// Three dialogs are opened on the same camera: with a wrong password, with the right one while the
// default account does not fit, and with both right. Reading and scanning use different accounts,
// so the second dialog loads its settings and still fails to scan.
TEST_F(WifiDialogs, J6ReadsWithItsAccountAndScansWithTheDefaultOne) {
    auto open = [&](const std::string& pwd) {
        auto d = std::make_unique<TfrmSetWifi>(script->env, nullptr);
        d->FRemoteurl = web->Ip(3), d->FPort = web->Port(3), d->fuser = "admin", d->fpwd = pwd, d->Fdevtype = 7;
        return d;
    };
    // A wrong account: the message, scan and apply held.
    auto wrong = open("nope");
    ShowAndLoad(wrong.get());
    EXPECT_EQ(LastBox(), "Username or password is wrong!");
    EXPECT_FALSE(wrong->btnsearch->isEnabled());
    EXPECT_FALSE(wrong->btnset->isEnabled());
    wrong.reset();

    auto d = open("secret");
    ShowAndLoad(d.get());
    EXPECT_EQ(d->edtSSID->text(), "Office");
    // The scan goes with the default account ("qorbe"), which this camera refuses: the list is
    // emptied and the failure shown.
    script->boxes.clear();
    Press(d.get(), d->btnsearch);
    EXPECT_EQ(d->lstWifi->count(), 0);
    // rfind() with position 0 finds the text only at the very start, so this tests for a beginning
    // and leaves the reason that follows open. The other prefix checks in these tests work the
    // same way.
    EXPECT_EQ(LastBox().rfind("Searching for WIFI networks failed: ", 0), 0u) << LastBox();
    // With the default account set to this camera's: the J6 names (a blank before "=") list.
    script->env.settings.defaultDevicePassword = "secret";
    // A fresh dialog is opened once the default password has been changed, so it works with the
    // new setting from its first request on.
    auto ok = open("secret");
    ShowAndLoad(ok.get());
    Press(ok.get(), ok->btnsearch);
    EXPECT_EQ(Entries(ok->lstWifi), QStringList({"Office", "Lab 2", "Guest", "Old Cam"}));
    ClickEntry(ok->lstWifi, "Guest");
    // Mode 0 is the open network, which is why no key is typed before Set.
    EXPECT_EQ(ok->cbbsmode->currentIndex(), 0);
    Press(ok.get(), ok->btnset);
    EXPECT_EQ(LastBox(), "Set WIFI succeeed!");
    EXPECT_EQ(web->wifi.State(3).ssid, "Guest");
    EXPECT_EQ(web->wifi.State(3).security, TSimSecurity::None);
}

// The environment's language is set before the dialog is built, and titles and messages are then
// compared in Chinese. The test ends with a mismatched key that is refused and the same form
// accepted once the two keys agree.
TEST_F(WifiDialogs, J3ReadsScansRefusesAMismatchAndSaysWhereNoneSendsTheCamera) {
    script->env.lang = TFinderLang::CHS;
    Tfrmj3setwifi d(script->env, nullptr);
    d.FRemoteurl = web->Ip(2), d.FPort = web->Port(2), d.FUser = "admin", d.FPwd = "secret";
    ShowAndLoad(&d);
    EXPECT_TRUE(d.rbopen->isChecked());
    EXPECT_TRUE(d.pnl3->isEnabled());
    EXPECT_EQ(d.edtssid->text(), "Office");
    EXPECT_EQ(d.cbbsafemode->currentIndex(), 4);
    EXPECT_EQ(d.cbbpwdformat->currentIndex(), 1);  // AES
    EXPECT_EQ(d.windowTitle(), "J3 设置WiFi");
    Press(&d, d.btnsearch);
    EXPECT_EQ(Entries(d.lstwifi), QStringList({"Office", "Lab 2", "Guest", "Old Cam"}));
    Screenshot(&d, "wifi_j3_loaded_chs");

    ClickEntry(d.lstwifi, "Old Cam");  // WEP shows as "WEB128"
    EXPECT_EQ(d.cbbsafemode->currentIndex(), 2);
    // With WEP the key type row takes the place of the AES or TKIP row, so one must be shown and
    // the other hidden.
    EXPECT_FALSE(d.cbbkeytype->isHidden());
    EXPECT_TRUE(d.cbbpwdformat->isHidden());
    Choose(d.cbbselect, 1);
    // Five characters are the length of the shorter WEP key. The two entries differ only in the
    // last character, so comparing their lengths or beginnings would not notice the mismatch.
    d.edtpwd1->setText("abcde");
    d.edtpwd2->setText("abcdx");
    Press(&d, d.btn1);
    EXPECT_EQ(LastBox(), "确认密钥与密钥不一致。");
    // A refused apply leaves the dialog open with its fields, so correcting the second key alone
    // is enough for the next try.
    EXPECT_TRUE(d.isVisible());
    d.edtpwd2->setText("abcde");
    Press(&d, d.btn1);
    EXPECT_EQ(LastBox(), "WIFI设置成功!");
    SimWifiState s = web->wifi.State(2);
    EXPECT_EQ(s.ssid, "Old Cam");
    EXPECT_EQ(s.security, TSimSecurity::Wep);
}

// The answer "no" has to be tried first. That pass expects the camera to be still on "Office", and
// the "yes" pass moves it to another network.
TEST_F(WifiDialogs, J3NoneAsksBeforeItSendsTheFallbackNetwork) {
    for (int answer : {IDNO, IDYES}) {
        // This is what the scripted message box returns when the dialog asks its question.
        script->boxAnswer = answer;
        Tfrmj3setwifi d(script->env, nullptr);
        d.FRemoteurl = web->Ip(2), d.FPort = web->Port(2), d.FUser = "admin", d.FPwd = "secret";
        ShowAndLoad(&d);
        Choose(d.cbbsafemode, 0);
        EXPECT_TRUE(d.edtpwd1->isHidden());
        // The typed name reaches the camera in neither pass: "no" sends nothing, and "yes" sends
        // the fallback network instead.
        d.edtssid->setText("Mine");
        Press(&d, d.btn1);
        ASSERT_GE(script->boxes.size(), 1u);
        if (answer == IDNO) {
            EXPECT_NE(LastBox().find("\"tovrel\""), std::string::npos) << LastBox();
            EXPECT_EQ(web->wifi.State(2).ssid, "Office");  // nothing went out
        } else {
            EXPECT_EQ(LastBox(), "WIFI Successed!");
            // Although no encryption was chosen in the dialog, the camera ends up on the fallback
            // network with WPA2 and a key.
            SimWifiState s = web->wifi.State(2);
            EXPECT_EQ(s.ssid, "tovrel");
            EXPECT_EQ(s.security, TSimSecurity::Wpa2);
            EXPECT_EQ(s.wpaKey, "804317");
        }
    }
}

// The two cases are a refused password and a camera whose status line carries another HTTP
// version. In both the form stays empty, yet it can be filled in and applied, and the reason
// appears only in the box after that.
TEST_F(WifiDialogs, J3WrongAccountOrOtherVersionLoadsNothingAndApplySaysSo) {
    struct Case {
        const char* pwd;
        const char* answer;
        const char* box;
    } cases[] = {{"nope", "normal", "WIFI Failed!username or password is wrong!"},
                 {"secret", "version", "WIFI Failed!The camera did not confirm the settings."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The answer mode stays with the camera until it is changed, so each pass sets its own.
        web->Command(std::string("wifi 2 answer ") + c.answer);
        Tfrmj3setwifi d(script->env, nullptr);
        d.FRemoteurl = web->Ip(2), d.FPort = web->Port(2), d.FUser = "admin", d.FPwd = c.pwd;
        ShowAndLoad(&d);
        EXPECT_FALSE(d.rbopen->isChecked());
        EXPECT_EQ(d.edtssid->text(), "");
        Choose(d.cbbsafemode, 3);
        d.edtssid->setText("x");
        d.edtpwd1->setText("12345678");
        d.edtpwd2->setText("12345678");
        Press(&d, d.btn1);
        EXPECT_EQ(LastBox(), c.box);
        // The result is Accepted even though the apply failed. It tells that the dialog has
        // finished, not that the camera took the settings.
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
}

// Follows the G2 dialog from reading to applying. Encryption and channel are compared by text,
// because the encryption list is filled to suit the authorization type and an index alone would
// not say which entry it is.
TEST_F(WifiDialogs, G2ReadsScansChoosesAndAppliesWithTheTypedAccount) {
    TfrmG2SetWIFI d(script->env, nullptr);
    d.FRemoteurl = web->Ip(1), d.FPort = web->Port(1), d.FUser = "admin", d.FPwd = "secret";
    ShowAndLoad(&d);
    EXPECT_EQ(d.edtssid->text(), "Office");
    EXPECT_EQ(d.cbbauthtype->currentIndex(), 3);  // WPA2-PSK from auth 5
    EXPECT_EQ(d.cbbenctype->currentText(), "AES");
    EXPECT_EQ(d.cbbchannel->currentText(), "6");
    EXPECT_EQ(d.edtkey->text(), "office-key");
    EXPECT_TRUE(d.pnl3->isHidden());
    Screenshot(&d, "wifi_g2_loaded_en");

    Press(&d, d.btnsearch);
    EXPECT_EQ(Entries(d.lstWifi), QStringList({"Office", "Lab 2", "Guest", "Old Cam"}));
    ClickEntry(d.lstWifi, "Lab 2");
    EXPECT_EQ(d.cbbauthtype->currentIndex(), 2);
    EXPECT_EQ(d.cbbenctype->currentText(), "TKIP");
    EXPECT_EQ(d.cbbchannel->currentText(), "11");
    Choose(d.cbbWifitype, 1);
    // Choosing another WiFi type refills this list, so both its length and the entry it starts on
    // are checked.
    EXPECT_EQ(d.cbboutput->count(), 5);
    EXPECT_EQ(d.cbboutput->currentText(), "Auto");
    d.edtkey->setText("lab key");
    Press(&d, d.btnset);
    EXPECT_EQ(LastBox(), "Set WIFI Successed!");
    SimWifiState s = web->wifi.State(1);
    EXPECT_EQ(s.ssid, "Lab 2");
    EXPECT_EQ(s.security, TSimSecurity::Wpa);
    EXPECT_FALSE(s.aes);
    EXPECT_EQ(s.channel, 11);
    EXPECT_EQ(s.wifiType, 1);
    EXPECT_EQ(s.wpaKey, "lab key");
}

// An open network picked after WPA-PSK (chosen here, or read from the camera): the lists become those
// of "Open System", its "NONE" is found, and Set sends it.
TEST_F(WifiDialogs, G2SetsAnOpenNetworkPickedAfterWpaPsk) {
    // The first pass leaves the camera on the open network. The second therefore puts it back on
    // WPA-PSK itself before the dialog reads it.
    for (bool fromCamera : {false, true}) {
        SCOPED_TRACE(fromCamera ? "WPA-PSK read from the camera" : "WPA-PSK chosen");
        if (fromCamera) {  // the camera is put on WPA-PSK with TKIP first
            TG2WifiControls wpa;
            wpa.channel = 5, wpa.ssid = "Office", wpa.wpaKey = "office-key", wpa.authType = 2;
            // Called after authType is set and before the path is built, since the encryption
            // choices depend on the authorization type.
            G2AuthChange(&wpa);
            TCamTarget cam;
            cam.host = web->Ip(1), cam.port = static_cast<uint16_t>(web->Port(1)), cam.user = "admin";
            cam.password = "secret";
            // If no path can be built, the request carries an empty text. The ASSERT ends the test
            // here, because without WPA-PSK on the camera the rest of the pass would prove
            // nothing.
            ASSERT_TRUE(RunRawRequest(19, cam, G2WifiSetPath(wpa).value_or("")).statusOk);
        }
        TfrmG2SetWIFI d(script->env, nullptr);
        d.FRemoteurl = web->Ip(1), d.FPort = web->Port(1), d.FUser = "admin", d.FPwd = "secret";
        ShowAndLoad(&d);
        if (!fromCamera) Choose(d.cbbauthtype, 2);
        // Both ways must arrive at the same starting point before the network is picked, or the
        // two passes would not test the same change of lists.
        ASSERT_EQ(d.cbbauthtype->currentText(), "WPA-PSK");
        ASSERT_EQ(d.cbbenctype->currentText(), "TKIP");
        Press(&d, d.btnsearch);
        ClickEntry(d.lstWifi, "Guest");
        EXPECT_EQ(d.cbbauthtype->currentText(), "Open System");
        EXPECT_EQ(d.cbbenctype->currentText(), "None");
        // An open network has no encryption to choose, so the row is hidden. Its "None" must be
        // selected all the same, because Set sends the selected entry.
        EXPECT_TRUE(d.cbbenctype->isHidden());
        script->boxes.clear();
        Press(&d, d.btnset);
        EXPECT_EQ(LastBox(), "Set WIFI Successed!");
        EXPECT_EQ(d.result(), QDialog::Accepted);
        SimWifiState s = web->wifi.State(1);
        EXPECT_EQ(s.ssid, "Guest");
        EXPECT_EQ(s.security, TSimSecurity::None);
    }
}

// A picked network whose encryption no list item matches: the encryption row stays in sight (also
// with "Open System", which hides it otherwise), so the list Set asks for can be seen and chosen.
TEST_F(WifiDialogs, G2UnmatchedEncryptionStaysInSight) {
    // No request contains "never", so this camera holds nothing back. It answers the two scan
    // requests and gives a 404 to the rest, the first read and the set included.
    CLatchedCamera cam("never", [](const std::string& line) -> std::string {
        if (line.find("StartSearch=0") != std::string::npos) return "HTTP/1.0 200 OK\r\n\r\n";
        // The single network found has the encryption text "CCMP", which matches no entry of the
        // dialog's list.
        if (line.find("GetAP=0") != std::string::npos)
            return "HTTP/1.0 200 OK\r\nA: b\r\n\r\n<r><AP>Cafe\t3\tOpen System\tCCMP\t-50</AP></r>\r\n";
        return "HTTP/1.0 404 Not Found\r\n\r\n";
    });
    TfrmG2SetWIFI d(script->env, nullptr);
    d.FRemoteurl = "127.0.0.1", d.FPort = cam.Port(), d.FUser = "admin", d.FPwd = "secret";
    ShowAndLoad(&d);
    // Starting from WPA-PSK makes the pick replace both lists, instead of finding those of "Open
    // System" already in place.
    Choose(d.cbbauthtype, 2);
    Press(&d, d.btnsearch);
    ClickEntry(d.lstWifi, "Cafe");
    EXPECT_EQ(d.cbbauthtype->currentText(), "Open System");
    // An index of -1 means that no entry is selected.
    EXPECT_EQ(d.cbbenctype->currentIndex(), -1);
    EXPECT_FALSE(d.cbbenctype->isHidden());
    Press(&d, d.btnset);
    EXPECT_EQ(LastBox(), "Please choose the authorization type and the encryption type from the lists.");
    EXPECT_TRUE(d.isVisible());
    Choose(d.cbbenctype, 0);
    Press(&d, d.btnset);
    // The chosen indexes 0 and 0 appear in the request as auth=0 and encry=0. The camera answers
    // the set with a 404, so only what was sent is checked here and not the outcome.
    EXPECT_NE(cam.Requests().back().find("&auth=0&encry=0&"), std::string::npos) << cam.Requests().back();
}

TEST_F(WifiDialogs, G2WaitsForAChannelAndReportsAnUnreadableAnswer) {
    web->Command("wifi 1 answer extraline");  // one header line too many: the document is lost
    TfrmG2SetWIFI d(script->env, nullptr);
    d.FRemoteurl = web->Ip(1), d.FPort = web->Port(1), d.FUser = "admin", d.FPwd = "secret";
    ShowAndLoad(&d);
    // The message goes on with a line number, which is left open.
    EXPECT_EQ(LastBox().rfind("The camera's answer could not be read: line ", 0), 0u) << LastBox();
    EXPECT_EQ(d.edtssid->text(), "");
    // With normal answers restored, the refusal below can come only from the missing channel.
    web->Command("wifi 1 answer normal");
    Choose(d.cbbauthtype, 1);  // WEP: the key number and the four keys
    EXPECT_FALSE(d.pnl3->isHidden());
    EXPECT_TRUE(d.edtkey->isHidden());
    Screenshot(&d, "wifi_g2_wep_en");
    // Clears the selection from code. No activated signal is emitted, since a user cannot pick
    // "nothing" from the list.
    d.cbbchannel->setCurrentIndex(-1);
    Press(&d, d.btnset);
    EXPECT_EQ(LastBox(), "Please choose a channel.");
    EXPECT_TRUE(d.isVisible());
    // The camera's own state shows that the refused apply sent no change.
    EXPECT_EQ(web->wifi.State(1).ssid, "Office");
}

// Takes the pictures the other tests do not: the G and G2 dialogs in Chinese and the J3 dialog in
// English. The language is switched in the environment before the dialog that needs it is built.
TEST_F(WifiDialogs, ScreenshotsInSimplifiedChinese) {
    script->env.lang = TFinderLang::CHS;
    TfrmSetWifi g(script->env, nullptr);
    g.FRemoteurl = web->Ip(0), g.FPort = web->Port(0), g.fuser = "admin", g.fpwd = "secret";
    ShowAndLoad(&g);
    EXPECT_EQ(g.windowTitle(), "设置WIFI");
    Screenshot(&g, "wifi_g_loaded_chs");
    TfrmG2SetWIFI g2(script->env, nullptr);
    g2.FRemoteurl = web->Ip(1), g2.FPort = web->Port(1), g2.FUser = "admin", g2.FPwd = "secret";
    ShowAndLoad(&g2);
    Press(&g2, g2.btnsearch);
    Screenshot(&g2, "wifi_g2_loaded_chs");
    script->env.lang = TFinderLang::ENU;
    Tfrmj3setwifi j3(script->env, nullptr);
    j3.FRemoteurl = web->Ip(2), j3.FPort = web->Port(2), j3.FUser = "admin", j3.FPwd = "secret";
    ShowAndLoad(&j3);
    Screenshot(&j3, "wifi_j3_loaded_en");
}

// ---- the advanced form's tools

class DeviceTools : public WifiDialogs {
  protected:
    // Adds the program's window to the cameras and the scripted environment, then goes on to the
    // advanced form. The base SetUp() has to run first, since the window is built on that
    // environment.
    void SetUp() override {
        WifiDialogs::SetUp();
        win = std::make_unique<TfrmDev>(script->env);
        win->show();
        OpenAdvancedForm(win.get(), &form);
    }
    void TearDown() override {
        UseQtTranslations(TFinderLang::ENU);  // the next test starts with the toolkit in English
        // The window goes here, while the environment it was built with still exists.
        win->close();
        win.reset();
    }
    // Cameras enter the list as their answers to the search arrive, so the row is looked up again
    // and again until it is there. The row number is kept by the lambda itself and is -1 until
    // then.
    void Select(int family, int camera) {
        int row = -1;
        ASSERT_TRUE(WaitUntil([&] { return (row = RowOf(form->DeviceList(), family, web->Ip(camera))) >= 0; }));
        // Selects the whole row and drops the earlier selection, so the tools act on this one
        // camera.
        form->ListView->selectionModel()->select(form->DeviceList()->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Set WIFI with one scripted account; the dialog it opened, if any.
    template <class D>
    D* SetWifi(const std::string& user, const std::string& pwd) {
        // The account is queued before the click, because the prompt takes it from the queue when
        // it comes up.
        script->accounts.push_back(TAccount{user, pwd});
        form->btnsetwifi->click();
        // Being idle is not enough: the form could be idle for a moment with the prompt still to
        // come. The empty queue shows that the prompt has been answered.
        WaitUntil([&] { return !form->Busy() && script->accounts.empty(); });
        WaitUntil([&] { return !form->Busy(); });
        // The dialog is a child of the form. The result is null when none was opened, and asking
        // for CWifiDialog finds a dialog of any family.
        return form->findChild<D*>();
    }

    std::unique_ptr<TfrmDev> win;
    // Owned by the window and not by the test. Going back to the mode page destroys the form, so
    // this pointer has to be renewed or cleared after that.
    TfrmDevFinder* form = nullptr;
};

// Goes through the four families in turn and checks the class of the dialog and the account handed
// to it. Each dialog is closed before the next camera is selected.
TEST_F(DeviceTools, SetWifiOpensEachFamilysDialogWithTheTrimmedUserAndTheTypedPassword) {
    Select(kFamilyG, 0);
    auto* g = SetWifi<TfrmSetWifi>("  admin ", "secret");
    ASSERT_NE(g, nullptr);
    // The prompt record holds what the prompt offered before anything was typed, here a user name
    // and no password.
    EXPECT_EQ(script->prompts.back().user, "admin");
    EXPECT_EQ(script->prompts.back().password, "");
    EXPECT_EQ(g->Fdevtype, kFamilyG);
    EXPECT_EQ(g->fuser, "admin");
    ASSERT_TRUE(WaitUntil([&] { return g->edtSSID->text() == "Office"; }));
    g->reject();
    // A rejected dialog does not go at once. Without this wait the next search could find the old
    // one, since G and J6 share the same class.
    ASSERT_TRUE(WaitUntil([&] { return form->findChild<TfrmSetWifi*>() == nullptr; }));

    Select(kFamilyJ6, 3);
    auto* j6 = SetWifi<TfrmSetWifi>("admin", "secret");
    ASSERT_NE(j6, nullptr);
    EXPECT_EQ(j6->Fdevtype, kFamilyJ6);
    j6->reject();
    ASSERT_TRUE(WaitUntil([&] { return form->findChild<TfrmSetWifi*>() == nullptr; }));

    Select(kFamilyJ3, 2);
    auto* j3 = SetWifi<Tfrmj3setwifi>("admin", "secret");
    ASSERT_NE(j3, nullptr);
    EXPECT_EQ(script->prompts.back().password, "qorbe");  // the J3 prompt offers the default
    j3->reject();
    ASSERT_TRUE(WaitUntil([&] { return form->findChild<Tfrmj3setwifi*>() == nullptr; }));

    Select(kFamilyG2, 1);
    auto* g2 = SetWifi<TfrmG2SetWIFI>("admin", "secret");
    ASSERT_NE(g2, nullptr);
    EXPECT_EQ(g2->FPwd, "secret");
    ASSERT_TRUE(WaitUntil([&] { return !g2->Busy() && g2->edtssid->text() == "Office"; }));
    g2->reject();
    EXPECT_TRUE(script->boxes.empty());
}

TEST_F(DeviceTools, SetWifiRefusesAWrongAccountAndNamesAnUnreachableCamera) {
    struct Case {
        int family, camera;
    } cases[] = {{kFamilyG, 0}, {kFamilyJ6, 3}, {kFamilyJ3, 2}, {kFamilyG2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        Select(c.family, c.camera);
        script->boxes.clear();
        // Looking for the base class shows that no dialog of any family was opened.
        EXPECT_EQ(SetWifi<CWifiDialog>("admin", "wrong"), nullptr);
        ASSERT_EQ(script->boxes.size(), 1u);
        EXPECT_EQ(script->boxes[0].text, "Username or Password is wrong,please check it!");
        EXPECT_EQ(script->boxes[0].flags, MB_OK | MB_ICONERROR);
    }
    // A J3 camera answering "HTTP/1.1 200 OK": no dialog, nothing said.
    web->Command("wifi 2 answer version");
    Select(kFamilyJ3, 2);
    script->boxes.clear();
    EXPECT_EQ(SetWifi<CWifiDialog>("admin", "secret"), nullptr);
    EXPECT_TRUE(script->boxes.empty());
    // A camera whose port is closed: the address, and no prompt.
    web->servers[4].Stop();
    Select(kFamilyG, 4);
    // SetWifi() is not used for this camera: it waits for a queued account to be taken, and no
    // prompt comes up here. An unchanged number of prompts proves that.
    size_t prompts = script->prompts.size();
    form->btnsetwifi->click();
    ASSERT_TRUE(WaitUntil([&] { return !script->boxes.empty(); }));
    EXPECT_EQ(script->boxes[0].text,
              "Can't connect the  http://" + web->Ip(4) + ":" + std::to_string(web->Port(4)));
    EXPECT_EQ(script->prompts.size(), prompts);
    script->accounts.clear();
}

TEST_F(DeviceTools, DdnsCheckShowsEveryOutcome) {
    std::vector<std::string> urls;
    std::string online, auth;
    bool answer = true;
    // The requests may run outside the test's own thread, so other agent names are counted in an
    // atomic and judged once at the end.
    std::atomic<int> otherAgents{0};
    script->env.httpGet = [&](const THttpRequest& rq) {
        urls.push_back(rq.url);
        if (rq.agent != "MyIP") ++otherAgents;
        THttpResult r;
        r.outcome = answer ? THttpOutcome::Answered : THttpOutcome::Refused;
        r.status = 200;
        // The service is asked in two steps. The request naming "getremote" gets the online answer
        // and the other one the account answer.
        r.body = rq.url.find("getremote") != std::string::npos ? online : auth;
        return r;
    };
    Select(kFamilyJ6, 3);
    // A leading "1" counts as online whatever follows it. Only an offline answer leads to the
    // second request, about the account, so those rows expect 2 requests and the others 1. The
    // last row refuses the request itself, and its body must not be taken for an answer.
    struct Case {
        const char *online, *auth;
        bool answer;
        const char* box;
        size_t requests;
    } cases[] = {
        {"1", "", true, "Check successfully.  ", 1},
        {"1anything", "", true, "Check successfully.  ", 1},
        {"0IDS_SERVER_NOID", "", true, "Error: no DDNS account setting.", 1},
        {"0IDS_SERVER_OFFLINE", "1", true, "Error: DDNS account and password is correct", 2},
        {"0IDS_SERVER_OFFLINE", "0ERRIDS_SERVER_NOAUTH", true, "Error: DDNS password is incorrect", 2},
        {"0IDS_SERVER_OFFLINE", "0ERRIDS_SERVER_NOID", true, "Error: no DDNS account setting.", 2},
        {"0IDS_SERVER_OFFLINE", "0what", true, "Error: unknown error", 2},
        {"0IDS_SERVER_OFFLINE", "", true, "Error: could not connect the DDNS server", 2},
        {"2", "", true, "Error: unknown error", 1},
        {"", "", true, "Error: could not connect the DDNS server", 1},
        {"1", "", false, "Error: could not connect the DDNS server", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.online + std::string("/") + c.auth);
        online = c.online, auth = c.auth, answer = c.answer;
        urls.clear();
        script->boxes.clear();
        Select(kFamilyJ6, 3);
        // Set after Select(), since selecting a camera fills in its addresses.
        form->edtnetout->setText("http://ab12.cams.example.net:8000/");
        form->btncheckoutClick();
        ASSERT_TRUE(WaitUntil([&] { return !script->boxes.empty(); }));
        EXPECT_EQ(script->boxes[0].text.rfind(c.box, 0), 0u) << script->boxes[0].text;
        EXPECT_EQ(script->boxes[0].flags, MB_OK | MB_ICONINFORMATION);
        // Has to stop the test on a mismatch, because the next check reads the first entry.
        ASSERT_EQ(urls.size(), c.requests);
        std::string port = std::to_string(script->env.settings.ddnsPort);
        // The first label of the address is replaced by "user": ab12.cams.example.net gives
        // user.cams.example.net. The port comes from the settings and not from the 8000 in the
        // address.
        EXPECT_EQ(urls[0].rfind("http://user.cams.example.net:" + port + "/func/getremote.asp?id=", 0), 0u)
            << urls[0];
    }
    EXPECT_EQ(otherAgents.load(), 0);  // the service's text queries
    // No domain part: nothing is asked.
    form->edtnetout->setText("localhost");
    urls.clear();
    form->btncheckoutClick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(urls.empty());
}

// Prev while a tool waits for a slow peer removes the form at once: the DDNS check (a service that
// answers late) and the Set WIFI probe (a camera whose pages hang).
TEST_F(DeviceTools, PrevDuringASlowToolLeavesAtOnce) {
    suite_test::CSlowServer slow(-1);
    // From here on the environment's web requests, such as the DDNS check, go to the slow peer.
    script->WebVia(slow.Port());
    web->Command("wifi 1 answer hang");
    for (bool probe : {false, true}) {
        SCOPED_TRACE(probe ? "Set WIFI probe" : "DDNS check");
        // The first pass has removed the form, so the second opens it again and takes the new
        // pointer.
        if (!form) {
            win->btnadvance->click();
            form = win->Finder();
            ASSERT_NE(form, nullptr);
        }
        if (probe) {
            Select(kFamilyG2, 1);
            script->accounts.push_back(TAccount{"admin", "secret"});
            form->btnsetwifi->click();
            ASSERT_TRUE(WaitUntil([&] { return script->accounts.empty(); }));  // the probe is out
        } else {
            Select(kFamilyJ6, 3);
            form->edtnetout->setText("http://ab12.cams.example.net:8000/");
            // The mark is taken before the click, so the wait below sees only the connection made
            // by this check.
            const int before = slow.Accepted();
            form->btncheckoutClick();
            ASSERT_TRUE(WaitUntil([&] { return slow.Accepted() > before; }));
        }
        // If the tool had already finished, Prev would have nothing to interrupt and the time
        // measured below would mean little.
        ASSERT_TRUE(form->Busy());
        EXPECT_LT(MsTaken([&] { win->btnprev->click(); }), 200);
        EXPECT_EQ(win->Finder(), nullptr);
        // The form is gone, and the cleared pointer makes the next pass open a new one.
        form = nullptr;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(script->boxes.empty());
        EXPECT_TRUE(LetWorkersEnd());
    }
}

TEST_F(DeviceTools, OpenTakesOnlyPlainWebAddresses) {
    Select(kFamilyG, 0);
    struct Case {
        const char* text;
        bool opens;
    } cases[] = {{"http://127.0.0.11:8000", true},
                 {"https://cam.example.net/", true},
                 {"file:///etc/passwd", false},
                 {"http://bad host/", false},
                 {"", false}};
    // The same text goes into both fields and both buttons are pressed, so an accepted address is
    // opened twice and a refused one not at all.
    for (const Case& c : cases) {
        script->opened.clear();
        form->edtnetin->setText(c.text);
        form->edtnetout->setText(c.text);
        form->btnopenin->click();
        // click() does nothing on a disabled button. Without enabling it, a refused address would
        // seem to pass for the wrong reason.
        form->btnopenout->setEnabled(true);
        form->btnopenout->click();
        EXPECT_EQ(script->opened.size(), c.opens ? 2u : 0u) << c.text;
    }
}

// The inner address is tried in two ways, by its button and by a double click on the row, and the
// outer one by its own button. That gives three attempts and three messages, in that order.
TEST_F(DeviceTools, OpenWithoutABrowserSaysSoOnTheScreen) {
    Select(kFamilyG, 0);
    const int row = RowOf(form->DeviceList(), kFamilyG, web->Ip(0));
    const std::string inner = form->edtnetin->text().toStdString();
    const std::string outer = "http://ms100001.ddns.camsim.test";
    // Ensures that the field really holds this camera's address. An empty field would be skipped
    // silently and upset the counts below.
    ASSERT_EQ(inner.rfind("http://" + web->Ip(0) + ":", 0), 0u) << inner;
    script->browser = false;
    form->btnopenin->click();
    emit form->ListView->doubleClicked(form->DeviceList()->index(row, 1));
    form->edtnetout->setText(QString::fromStdString(outer));
    form->btnopenout->setEnabled(true);
    form->btnopenout->click();
    EXPECT_EQ(script->opened, (std::vector<std::string>{inner, inner, outer}));  // each was tried
    ASSERT_EQ(script->boxes.size(), 3u);
    const std::string said[] = {inner, inner, outer};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(script->boxes[i].text, "No web browser was found to open " + said[i]);
        EXPECT_EQ(script->boxes[i].caption, "Information ");
        EXPECT_EQ(script->boxes[i].flags, MB_OK | MB_ICONWARNING);
    }
    // An empty field, or a text that is no web address, is not handed over: nothing to say.
    for (const char* text : {"", "file:///etc/passwd"}) {
        form->edtnetin->setText(text);
        form->btnopenin->click();
    }
    EXPECT_EQ(script->opened.size(), 3u);
    EXPECT_EQ(script->boxes.size(), 3u);
    // With a browser the address opens and nothing is said.
    script->browser = true;
    form->edtnetin->setText(QString::fromStdString(inner));
    form->btnopenin->click();
    EXPECT_EQ(script->opened.size(), 4u);
    EXPECT_EQ(script->boxes.size(), 3u);
}

// The scripted save dialog answers with saveFile, and an empty name stands for Cancel.
TEST_F(DeviceTools, ExportWritesTheListAndAnEmptyListAnEmptyFile) {
    QTemporaryDir dir;
    script->saveFile = (dir.path() + "/devices.txt").toStdString();
    // A missing file reads as "(none)" and an empty one as "", so the last check can tell an empty
    // export from one that wrote no file.
    auto read = [&] {
        QFile f(QString::fromStdString(script->saveFile));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(none)");
    };
    form->spbExport->click();
    ASSERT_TRUE(WaitUntil([&] { return !form->Busy(); }));
    std::string text = read();
    int g = RowOf(form->DeviceList(), kFamilyG, web->Ip(0));
    int j7 = RowOf(form->DeviceList(), kFamilyJ7, web->Ip(4));
    ASSERT_GE(g, 0);
    ASSERT_GE(j7, 0);
    // A line holds the row number counted from 1, the family, the name, the address and the
    // hardware address, divided by tabs and ended by CR LF. A camera in row 0 therefore starts
    // with "1".
    EXPECT_NE(text.find(std::to_string(g + 1) + "\tG\tcam 0\t127.0.0.11\t020000000000\r\n"), std::string::npos)
        << text;
    // The J7 family is written as "G1" in the export.
    EXPECT_NE(text.find(std::to_string(j7 + 1) + "\tG1\tcam 4\t127.0.0.15\t"), std::string::npos) << text;
    // One line end for each row also shows that there is no heading line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), form->DeviceList()->RowCount());
    // Cancel writes nothing; an empty list gives an empty file.
    script->saveFile.clear();
    form->spbExport->click();
    script->saveFile = (dir.path() + "/empty.txt").toStdString();
    // The search is stopped before the list is cleared, or a late answer could put a camera back
    // before the export.
    form->Searchers()->SetSearching(false);
    form->DeviceList()->Clear();
    form->spbExport->click();
    ASSERT_TRUE(WaitUntil([&] { return !form->Busy(); }));
    EXPECT_EQ(read(), "");
}

// The save dialog as the export shows it; it is cancelled.
struct TShownSaveDialog {
    // These stay empty when no dialog was found, so the caller's comparisons fail instead of
    // reading from a null pointer.
    QString title, accept, lookIn, fileName;
};
TShownSaveDialog ShowSaveDialog(TfrmDevFinder* form, const QString& shot) {
    TShownSaveDialog d;
    // The click below does not return while the save dialog is open. The timer is therefore set
    // first and fires inside the dialog's own event loop, where it reads the texts and closes the
    // dialog.
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser) return;
        d.title = chooser->windowTitle();
        d.accept = chooser->labelText(QFileDialog::Accept);
        // The two labels carry the object names of Qt's own file dialog. A native dialog has no
        // such child widgets and would leave the texts empty.
        if (auto* l = chooser->findChild<QLabel*>("lookInLabel")) d.lookIn = l->text();
        if (auto* l = chooser->findChild<QLabel*>("fileNameLabel")) d.fileName = l->text();
        Screenshot(chooser, shot);
        chooser->reject();
    });
    form->spbExport->click();
    WaitUntil([&] { return !form->Busy(); });
    return d;
}

// In Chinese the form's boxes and the export's save dialog are Chinese throughout: the buttons and the
// dialog's texts from the toolkit's translations, which follow the language the user picks (back in
// English they are English), and each box's title in full: the one its text comes with, or the
// program's title for the plain "cannot connect" note.
TEST_F(DeviceTools, ChineseBoxesAndSaveDialogFollowThePickedLanguage) {
    // Emits activated by hand, as a user's choice would. Prev destroys the form, so the pointer is
    // filled again for the new one.
    auto reopen = [&](int language) {  // the language is picked on the mode page
        win->btnprev->click();
        win->cbblan->activated(language);
        OpenAdvancedForm(win.get(), &form);
    };
    TFinderEnv real;
    real.UseDefaultPrompts();
    // Only the save prompt is the real one. The account prompt stays scripted, so no dialog waits
    // for a person.
    script->env.askSaveFile = real.askSaveFile;
    script->ShowRealBoxes("box_finder");
    script->env.httpGet = [](const THttpRequest&) {
        THttpResult r;
        r.outcome = THttpOutcome::Answered;
        r.status = 200;
        r.body = "1";  // the DDNS service: online
        return r;
    };
    // The number n counts all boxes since the start of the test, not since the last language
    // change. The waits below therefore go from 1 to 4, and the pass in Traditional Chinese adds
    // none.
    auto expectBox = [&](size_t n, const char* title, const char* buttons) {
        ASSERT_TRUE(WaitUntil([&] { return script->shown.size() == n; })) << script->shown.size();
        const TShownBox& b = script->shown.back();
        EXPECT_EQ(b.title.toStdString(), title);
        EXPECT_EQ(b.buttons.join(" | ").toStdString(), buttons);
        EXPECT_GE(b.width, b.titleNeeds) << "the title bar would show only part of the title";
    };
    reopen(1);  // 中文简体

    Select(kFamilyJ6, 3);
    form->edtnetout->setText("http://ab12.cams.example.net:8000/");
    form->btncheckoutClick();
    expectBox(1, "提醒", "确定");
    EXPECT_EQ(script->boxes.back().text, "检测正常");

    Select(kFamilyG, 0);
    auto* g = SetWifi<TfrmSetWifi>("admin", "secret");
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !g->Busy() && g->edtSSID->text() == "Office"; }));
    g->btnset->click();
    expectBox(2, "提示", "确定");
    EXPECT_EQ(script->boxes.back().text, "设置WIFI成功!");
    // A successful Set closes the dialog. It has to be gone before the next camera is handled.
    ASSERT_TRUE(WaitUntil([&] { return form->findChild<TfrmSetWifi*>() == nullptr; }));

    web->servers[4].Stop();
    Select(kFamilyG, 4);
    form->btnsetwifi->click();
    expectBox(3, "网络摄像机*查找器", "确定");
    EXPECT_EQ(script->boxes.back().text.rfind("不能连接到 http://127.0.0.15:", 0), 0u)
        << script->boxes.back().text;

    TShownSaveDialog chs = ShowSaveDialog(form, "save_dialog_chs");
    EXPECT_EQ(chs.title.toStdString(), "另存为");
    EXPECT_EQ(chs.accept.toStdString(), "保存(&S)");
    EXPECT_EQ(chs.lookIn.toStdString(), "查找范围：");
    EXPECT_EQ(chs.fileName.toStdString(), "文件名称(&N)：");

    reopen(2);  // 中文繁体
    EXPECT_EQ(ShowSaveDialog(form, "save_dialog_cht").title.toStdString(), "另存新檔");

    // Returning to English after Chinese shows that the toolkit's translations are taken out again
    // and not merely added.
    reopen(0);  // English
    Select(kFamilyJ6, 3);
    form->edtnetout->setText("http://ab12.cams.example.net:8000/");
    form->btncheckoutClick();
    expectBox(4, "Information ", "OK");
    TShownSaveDialog enu = ShowSaveDialog(form, "save_dialog_en");
    EXPECT_EQ(enu.title.toStdString(), "Save As");
    EXPECT_EQ(enu.accept.toStdString(), "&Save");
}

TEST_F(DeviceTools, OthersPageScreenshots) {
    Select(kFamilyG2, 1);
    form->PageControl1->setCurrentIndex(1);
    Screenshot(win.get(), "finder_others_en");
    // The language is changed between two forms: the old one is removed first, and the new one is
    // built in the chosen language. The pointer has to be fetched again.
    win->btnprev->click();
    win->SetLanguage(TFinderLang::CHS);
    win->btnadvance->click();
    form = win->Finder();
    // The new form starts its search anew, so the picture waits until the list has filled.
    ASSERT_TRUE(WaitUntil([&] { return form->DeviceList()->RowCount() >= 25; }));
    Select(kFamilyJ6, 3);
    form->PageControl1->setCurrentIndex(1);
    Screenshot(win.get(), "finder_others_chs");
}

}  // namespace
