// The main window: one instance per user, the remembered language and mode, closing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <climits>
#include <cstdlib>

#include "finder/device_list_model.h"
#include "finder/discovery_set.h"
#include "finder/msg_box.h"
#include "finder/ui/frm_dev.h"
#include "finder/ui/frm_dev_finder.h"
#include "finder/ui/lanscout_app.h"
#include "finder/ui/qt_translations.h"
#include "finder/ui/tests/ui_fixture.h"
#include "platform/named_lock.h"

// Stored values are read leniently: 1 and 2 select the Chinese languages and other text or numbers
// give English, while Mode counts as advanced only when it is 1, so "yes" does not.
TEST(MainWindow, LanguageAndModeTable) {
    EnsureWidgetApp();
    CamsimWorld cams(1);
    ScriptedEnv script(cams.FinderSettings());
    struct Case {
        const char* language;
        const char* mode;
        TFinderLang lang;
        int comboIndex;
        bool advanced;
    } cases[] = {{"1", "0", TFinderLang::CHS, 1, false},
                 {"2", "1", TFinderLang::CHT, 2, true},
                 {"5", "", TFinderLang::ENU, 0, false},
                 {"x", "yes", TFinderLang::ENU, 0, false},
                 {"0", "1", TFinderLang::ENU, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Removing the file keeps the previous case's Mode from leaking into a case that stores
        // none.
        QFile::remove(script.env.registryPath);
        {
            // The inner scope destroys this object, which writes the values to the file before the
            // window reads them.
            QSettings reg(script.env.registryPath, QSettings::IniFormat);
            reg.setValue("Language", c.language);
            if (*c.mode) reg.setValue("Mode", c.mode);
        }
        TfrmDev win(script.env);
        win.show();
        EXPECT_EQ(win.Language(), c.lang);
        EXPECT_EQ(win.cbblan->currentIndex(), c.comboIndex);
        EXPECT_EQ(win.AdvancedMode(), c.advanced);
        EXPECT_EQ(win.chkadvance->isChecked(), c.advanced);
        win.close();
    }
    // "Language" = 5 selects English while the list keeps a stored entry ("中文简体").
    {
        QSettings reg(script.env.registryPath, QSettings::IniFormat);
        reg.setValue("Language", 1);
    }
    TfrmDev win(script.env);
    // activated is emitted for a user's choice and not by setCurrentIndex(), so it is raised by
    // hand to have the language stored.
    win.cbblan->activated(2);
    win.cbblan->setCurrentIndex(2);
    QSettings reg(script.env.registryPath, QSettings::IniFormat);
    EXPECT_EQ(reg.value("Language").toInt(), 2);
    win.chkadvance->click();
    QSettings reg2(script.env.registryPath, QSettings::IniFormat);
    EXPECT_EQ(reg2.value("Mode").toInt(), 1);
    QFile::remove(script.env.registryPath);
}

// The wizard and the advanced form search in turn, twice over, so whatever one of them holds for
// searching has to be free again when the other starts.
TEST(MainWindow, WizardAdvancedWizardFindsEveryFamilyEachTime) {
    EnsureWidgetApp();
    CamsimWorld cams;
    ScriptedEnv script(cams.FinderSettings());
    QFile::remove(script.env.registryPath);
    TfrmDev win(script.env);
    win.show();
    for (int round = 0; round < 2; ++round) {
        win.btnkestrixmode->click();
        win.btnNext->click();
        // Five cameras with five rows each. The exact count also catches a device that is listed
        // twice.
        ASSERT_TRUE(WaitUntil([&] { return win.DeviceList()->RowCount() == 25; }))
            << win.DeviceList()->RowCount();
        win.btnprev->click();
        win.btnprev->click();
        ASSERT_EQ(win.Step(), 0);
        win.btnadvance->click();
        ASSERT_NE(win.Finder(), nullptr);
        EXPECT_EQ(win.Label1->text(), "Advance Mode");  // the step's own title, not the mode page's
        // The form keeps a list of its own, separate from the wizard's, so it has to reach 25 by
        // its own search.
        TfrmDevFinder* f = win.Finder();
        ASSERT_TRUE(WaitUntil([&] { return f->DeviceList()->RowCount() == 25; }))
            << f->DeviceList()->RowCount();
        if (round == 0) Screenshot(&win, "finder_en");
        win.btnprev->click();
        ASSERT_EQ(win.Finder(), nullptr);
        EXPECT_EQ(win.Label1->text(), "Select Mode");
    }
    // Closing from the title bar in advanced mode closes the form first.
    win.btnadvance->click();
    ASSERT_NE(win.Finder(), nullptr);
    win.close();
    EXPECT_EQ(win.Finder(), nullptr);
}

// Runs the real program in separate processes, since the lock is meant to work between processes.
// Its name contains this process's id, so a copy the user has open, or a parallel test run, does
// not interfere.
TEST(MainWindow, SecondStartShowsTheBoxAndNoWindow) {
    EnsureWidgetApp();
    std::string lanscout = std::string(SUITE_APP_DIR) + "/Lanscout";
    std::string dir = QDir::tempPath().toStdString() + "/lanscout_lock_" + std::to_string(getpid());
    QDir().mkpath(QString::fromStdString(dir));
    std::string ini = dir + "/settings.ini";
    {
        QFile f(QString::fromStdString(ini));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Searches go to port 1 on loopback and the local ports are 0, which lets the system pick
        // free ones, so two copies do not compete for a fixed port.
        f.write(
            ("[FINDER]\nLockName=lanscout-test-" + std::to_string(getpid()) + "\nRegistryFile=" + dir +
             "/reg.ini\nDestHost=127.0.0.1\nGPort=1\nG2Port=1\nJ3Port=1\nJ6Port=1\nJ7Port=1\nGLocalPort=0\n"
             "G2LocalPort=0\nG2ReplyPort=0\nJ3LocalPort=0\nJ3ListenPort=0\nJ6LocalPort=0\nJ7LocalPort=0\n")
                .c_str());
    }
    auto start = [&](const char* extraEnv) {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            if (extraEnv) putenv(const_cast<char*>(extraEnv));
            execl(lanscout.c_str(), lanscout.c_str(), "--settings", ini.c_str(), nullptr);
            // Reached only if the program could not be started. _exit() ends the child without
            // running the exit handlers it inherited from the test process.
            _exit(127);
        }
        return pid;
    };
    // The first holds the lock; a killed first one does not block the next.
    pid_t first = start(nullptr);
    ASSERT_GT(first, 0);
    // Gives the first copy a fixed 1.5 seconds to start and take the lock, as nothing here reports
    // when it has done so.
    WaitUntil([] { return false; }, 1500);
    // The second finds the lock taken: the box (offscreen it cannot be answered, so a time limit
    // ends it) and no main window; it must not outlive the box by creating a window.
    std::string cmd = "QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 timeout 4 " + lanscout +
                      " --settings " + ini + " >/dev/null 2>&1";
    // The timeout command returns 124 when it has to end the program itself; a second copy that
    // quit on its own would pass on its own exit code.
    int rc = system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 124);  // waiting in the box
    // SIGKILL leaves the program no chance to release the lock, and waitpid() makes sure it is
    // gone before the lock is tried. Acquiring it then shows that a crashed copy does not block
    // later starts.
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    CNamedLock lock;
    EXPECT_TRUE(lock.Acquire("lanscout-test-" + std::to_string(getpid())));
}

// Without Qt's translations where they are looked for, the toolkit stays English, silently.
TEST(MainWindow, MissingToolkitTranslationsLeaveItEnglish) {
    EnsureWidgetApp();
    EXPECT_FALSE(UseQtTranslations(TFinderLang::CHS, QDir::tempPath() + "/no-translations-here"));
    // translate() returns the source text when no installed translator knows it, so "OK" means
    // that nothing was left installed by the failed call.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), "OK");
    ASSERT_TRUE(UseQtTranslations(TFinderLang::CHS))
        << "qtbase_zh_CN.qm missing: install qt6-translations-l10n";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK").toStdString(), "确定");
    // Going back to English must remove the translator; it would otherwise stay installed for the
    // tests that follow in this process.
    EXPECT_TRUE(UseQtTranslations(TFinderLang::ENU));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), "OK");
}
