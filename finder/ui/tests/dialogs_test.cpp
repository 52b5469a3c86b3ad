// The four dialogs and the pictures: prefills, limits, the address buttons, screenshots.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "finder/ui/dialogs.h"
#include "finder/ui/pictures.h"
#include "finder/ui/tests/ui_fixture.h"
#include "platform/tests/slow_server.h"

// Fills the dialog from a device on 192.168.0.x and a PC adapter on 10.1.5.x, so each suggested
// value can be told from the one it replaces.
TEST(Dialogs, ManualAddressButtonsAndOk) {
    EnsureWidgetApp();
    TFinderEnv env;
    TDevInfo dev;
    dev.szIP = "192.168.0.77";
    dev.szSubMask = "255.255.255.0";
    dev.szGateway = "192.168.0.1";
    dev.szDnsServer = "192.168.0.1";
    dev.Port = 80;
    std::vector<TAdapterInfo> pcs{{"eth0", "10.1.5.1", "10.1.5.3", "255.255.255.0", "10.1.5.53", ""}};
    TfrmManualSetIP dlg(env, dev, pcs, nullptr);
    EXPECT_EQ(dlg.edt2->text(), "10.1.5.3");
    dlg.btn1->click();  // the PC's network with the device's host part, not 192.168.5.77
    EXPECT_EQ(dlg.edtip->text(), "10.1.5.77");
    EXPECT_EQ(dlg.edtgateway->text(), "10.1.5.1");  // the old gateway was outside
    dlg.btn4->click();
    EXPECT_EQ(dlg.edtdnsserver->text(), "10.1.5.53");
    dlg.seport->setValue(8080);
    dlg.show();
    Screenshot(&dlg, "dialog_manualsetip_en");
    // click() runs the OK handler before it returns, so result() and newdata() can be read at once
    // without exec() and its own event loop.
    dlg.btnok->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.newdata().szIP, "10.1.5.77");
    EXPECT_EQ(dlg.newdata().Port, 8080);
    EXPECT_EQ(dlg.newdata().szDnsServer, "10.1.5.53");

    TfrmManualSetIP none(env, dev, {}, nullptr);  // no adapter: empty suggestions, the rest filled
    EXPECT_EQ(none.edt2->text(), "");
    EXPECT_EQ(none.edtip->text(), "192.168.0.77");
}

// The limit counts bytes of UTF-8, not characters: 13 ASCII letters fit and a 14th is dropped,
// while Chinese text reaches the limit after far fewer characters.
TEST(Dialogs, AccountPromptsLimitBytesAndMask) {
    EnsureWidgetApp();
    TFinderEnv env;
    TfrmAuthInput auth(env, nullptr);
    EXPECT_EQ(auth.edPwd->echoMode(), QLineEdit::Password);
    auth.edUser->setText("abcdefghijklm");
    auth.edUser->setCursorPosition(13);
    auth.edUser->insert("n");  // typing a 14th character
    emit auth.edUser->textEdited(auth.edUser->text());
    EXPECT_EQ(auth.edUser->text(), "abcdefghijklm");
    auth.edPwd->setText(QString::fromUtf8("密码密码密"));  // 15 bytes of UTF-8
    // setText() does not emit textEdited, so the signal is raised by hand to make the dialog trim
    // the text. Five characters of 3 bytes each make 15; the cut goes back to 12 bytes, four whole
    // characters, and leaves no part of the fifth.
    emit auth.edPwd->textEdited(auth.edPwd->text());
    EXPECT_EQ(auth.edPwd->text(), QString::fromUtf8("密码密码"));
    auth.edUser->setText("admin");
    auth.show();
    Screenshot(&auth, "dialog_authinput_en");
    Tfrmauthority authority(env, nullptr);
    EXPECT_EQ(authority.edtpwd->echoMode(), QLineEdit::Password);
    authority.show();
    Screenshot(&authority, "dialog_authority_en");
}

// The account prompt of the WiFi and name requests: Return or Enter in the user name moves on to the
// password; in the password it presses OK, as it does on OK itself; on Cancel it cancels.
TEST(Dialogs, ReturnInTheAuthorityPromptMovesOnThenConfirms) {
    EnsureWidgetApp();
    TFinderEnv env;
    struct Case {
        const char* focus;
        Qt::Key key;
        bool closes;
        // For the rows that stay open, Rejected is merely the initial result() of 0, so the
        // visibility check is what tells moving on from cancelling.
        QDialog::DialogCode result;
    } cases[] = {
        {"edtuser", Qt::Key_Return, false, QDialog::Rejected},
        {"edtuser", Qt::Key_Enter, false, QDialog::Rejected},
        {"edtpwd", Qt::Key_Return, true, QDialog::Accepted},
        {"edtpwd", Qt::Key_Enter, true, QDialog::Accepted},
        {"btnok", Qt::Key_Return, true, QDialog::Accepted},
        {"btncancel", Qt::Key_Return, true, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + (c.key == Qt::Key_Return ? " Return" : " Enter"));
        Tfrmauthority dlg(env, nullptr);
        dlg.edtuser->setText("admin");
        dlg.edtpwd->setText("pw");
        dlg.show();
        // The lookup goes by object name, so the dialog's widgets must carry the names used in the
        // table; a renamed one fails the assertion below.
        auto* target = dlg.findChild<QWidget*>(c.focus);
        ASSERT_NE(target, nullptr);
        target->setFocus();
        // The dialog's focusWidget() is its own record of the focus and does not need the window
        // to be active, which an offscreen run may not provide.
        ASSERT_EQ(dlg.focusWidget(), target);
        // Enter on the number pad is a key of its own and arrives with the keypad modifier, so
        // both keys are tried. sendEvent() delivers directly to the target, and the effects can be
        // checked on the next line.
        QKeyEvent press(QEvent::KeyPress, c.key,
                        c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        EXPECT_EQ(dlg.isVisible(), !c.closes);
        EXPECT_EQ(dlg.result(), c.result);
        if (!c.closes) {
            EXPECT_EQ(dlg.focusWidget(), dlg.edtpwd);
        }
        EXPECT_EQ(dlg.edtuser->text(), "admin");
        EXPECT_EQ(dlg.edtpwd->text(), "pw");
    }
}

// One record and one pair of wizard values go through SetValue twice. With nDevType 7 the wizard's
// pair is shown, with 2 the record's own server, so the type alone decides the source.
TEST(Dialogs, DnsSetShowsTheWizardValuesForJ6AndCaptionsInChinese) {
    EnsureWidgetApp();
    for (TFinderLang lang : {TFinderLang::ENU, TFinderLang::CHS}) {
        TFinderEnv env;
        env.lang = lang;
        TfrmDNSSet dlg(env, nullptr);
        TDevInfo rec;
        rec.nDevType = 7;
        rec.szDDnsServer = "record.example";
        rec.szDDnsUser = "rec1";
        dlg.SetValue(rec, "www.wizard.example", "wiz1");
        EXPECT_EQ(dlg.edtserver->text(), "www.wizard.example");
        EXPECT_EQ(dlg.edtmachine->text(), "wiz1");
        EXPECT_EQ(dlg.edtno->echoMode(), QLineEdit::Password);
        // The same dialog is reused, so the second SetValue also has to overwrite the wizard's
        // server shown by the first.
        rec.nDevType = 2;
        dlg.SetValue(rec, "www.wizard.example", "wiz1");
        EXPECT_EQ(dlg.edtserver->text(), "record.example");
        dlg.show();
        QString suffix = lang == TFinderLang::ENU ? "_en" : "_chs";
        Screenshot(&dlg, "dialog_dnsset" + suffix);
        // The other three dialogs get their Chinese screenshots here; the English ones come from
        // the tests above.
        if (lang == TFinderLang::CHS) {
            TDevInfo dev;
            dev.szIP = "127.0.0.11";
            TfrmManualSetIP manual(env, dev, {}, nullptr);
            manual.show();
            Screenshot(&manual, "dialog_manualsetip_chs");
            TfrmAuthInput auth(env, nullptr);
            auth.show();
            Screenshot(&auth, "dialog_authinput_chs");
            Tfrmauthority authority(env, nullptr);
            authority.show();
            Screenshot(&authority, "dialog_authority_chs");
            EXPECT_EQ(auth.windowTitle(), QString::fromUtf8("权限"));
        }
    }
}

// Escape or the title-bar close during an update: the dialog goes at once, the cursor comes back and
// the late answer is dropped (no message, no Updated).
TEST(Dialogs, DnsSetClosesAtOnceDuringASlowUpdate) {
    EnsureWidgetApp();
    // The answer is complete, with nine bytes in "Update-OK" as Content-Length says, so silence
    // afterwards comes from closing the dialog and not from a malformed reply.
    suite_test::CSlowServer slow(2500, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nUpdate-OK");
    TFinderSettings s;
    s.ddnsPort = slow.Port();
    ScriptedEnv script(s);
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "close");
        // Held by pointer so that closing and destroying can be timed separately.
        auto dlg = std::make_unique<TfrmDNSSet>(script.env, nullptr);
        bool updated = false;
        QObject::connect(dlg.get(), &TfrmDNSSet::Updated, [&] { updated = true; });
        dlg->edtserver->setText("127.0.0.1");
        dlg->edtmachine->setText("cam1");
        dlg->edtno->setText("pw");
        dlg->show();
        // Both rounds share one server and its count keeps growing, so the second round has to
        // compare with the count before its own click.
        const int before = slow.Accepted();
        dlg->btnok->click();
        // Closing must happen while the request is under way. Without this wait the dialog might
        // close before the worker has connected, and the late answer would never be put to the
        // test.
        ASSERT_TRUE(WaitUntil([&] { return slow.Accepted() > before; }));
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
        long long ms = MsTaken([&] {
            if (escape) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(dlg.get(), &esc);
            } else {
                dlg->close();
            }
        });
        EXPECT_LT(ms, 200);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // A destructor that waited for the pending request would block the user interface for the
        // rest of the 2.5 second delay.
        EXPECT_LT(MsTaken([&] { dlg.reset(); }), kDestroyBoundMs);
        // The predicate is never true, so this waits the full 2800 ms. The request was accepted
        // before the wait began, so the 2500 ms delay ends inside it.
        WaitUntil([] { return false; }, 2800);  // past the server's answer
        EXPECT_FALSE(updated);
        EXPECT_TRUE(script.boxes.empty());
        EXPECT_TRUE(LetWorkersEnd());
    }
}

// Checks that the files exist, decode and share one size for all three codes, so a picture missing
// from the build shows up here.
TEST(Pictures, SixConnectionPicturesDecode) {
    EnsureWidgetApp();
    for (const char* code : {"ENU", "CHS", "CHT"}) {
        QPixmap router, computer;
        ASSERT_TRUE(LoadConnectionPictures(code, &router, &computer)) << code;
        EXPECT_EQ(router.size(), QSize(961, 552));
        EXPECT_EQ(computer.size(), QSize(961, 552));
    }
    QPixmap a, b;
    // An unlisted code returns before either output is assigned, so the pixmap keeps the null
    // state it was constructed with.
    EXPECT_FALSE(LoadConnectionPictures("DEU", &a, &b));
    EXPECT_TRUE(a.isNull());
    EXPECT_FALSE(LoadFinderPicture("LOGO").isNull());  // names without regard to case
    EXPECT_FALSE(LoadFinderPicture("socketlights").isNull());
    EXPECT_FALSE(LoadFinderPicture("devicelabel").isNull());
}
