/*
 * Gives each test its own temp folder with copies of the application's files, points g_AppFolder
 * at it and opens an engine on the copied database. SetUp builds no window; a test calls MakeMain
 * for that, and the dialog borrows the engine and the fakes, so scripts and lists set later still
 * reach it. The app folder, current user and text table are process-wide, so TearDown restores or
 * clears them.
 */
#pragma once
// The shell's windows on the offscreen screens, with the real skin, a copy of the shipped database and
// scripted message boxes and logins.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/engine/channel_manager.h"
#include "client/shell/client_font.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/current_user.h"
#include "client/shell/main_dlg.h"
#include "client/shell/tests/shell_fakes.h"
#include "client/shell/ui_text.h"
#include "db/tests/db_fixture.h"
#include "platform/app_folder.h"

class ShellWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_saved = g_AppFolder;
        m_dir = MakeTempDir();
        for (const char* file : {"data.mdb", "logo.bmp", "splash.bmp", "Config.ini", "help.html"})
            std::filesystem::copy_file(std::string(SUITE_APP_DIR "/") + file, m_dir + "/" + file);
        g_AppFolder = m_dir;
        LoadSharedSkin();
        ApplyClientFont();
        // The cast result is dereferenced unchecked, so the test program must have created a
        // QApplication before this runs.
        ApplySkinStyle(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        g_CurrentUser.Clear();
        EngineDeps deps;
        deps.databasePath = m_dir + "/data.mdb";
        m_engine = std::make_unique<CChannelManager>(deps);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_NE(m_engine->GetDbConnection(), nullptr);
        ASSERT_EQ(g_SystemSettings.AUTOMATIC, 1);
    }
    void TearDown() override {
        // The dialog holds a raw pointer to the engine, so it goes first; the folder goes last,
        // after the engine on its database.
        m_main.reset();
        delete g_UiText;
        g_UiText = nullptr;
        m_engine.reset();
        g_CurrentUser.Clear();
        g_AppFolder = m_saved;
        RemoveTree(m_dir);
    }
    void Chinese() {
        std::filesystem::copy_file(SUITE_APP_DIR "/langchn.dat", m_dir + "/langchn.dat",
                                   std::filesystem::copy_options::overwrite_existing);
        delete g_UiText;
        g_UiText = new CUiTextTable;
    }
    void English() {
        // Removing an absent file is no error, so this works without a prior Chinese().
        std::filesystem::remove(m_dir + "/langchn.dat");
        delete g_UiText;
        g_UiText = new CUiTextTable;
    }
    // The fixture owns the returned dialog: the pointer is good until TearDown or the next call,
    // which builds the new dialog before destroying the old one.
    CMainDlg* MakeMain(std::function<QRect()> screen = nullptr, PageFactory pages = nullptr) {
        MainDlgDeps deps;
        deps.pages = std::move(pages);
        deps.engine = m_engine.get();
        deps.messages = &m_messages;
        deps.login = &m_login;
        deps.sendHostCommand = [this](const char* command, int) { m_hostCommands.push_back(command); };
        deps.networkWritesOut = [this] { return m_networkWritesOut; };
        deps.screen = std::move(screen);
        m_main = std::make_unique<CMainDlg>(std::move(deps));
        return m_main.get();
    }
    int LogRows(const std::string& content) {
        CDbRecordset rs(m_engine->GetDbConnection());
        // Binding the content as a parameter lets it contain quotes.
        rs.Open("select * from LOGS where [CONTENT] = ?", 1, {content});
        return rs.GetRecordCount();
    }
    // A login dialog answer: logs `name` in at `level` as the dialog would.
    void ScriptLogin(const std::string& name, int level) {
        // Name and level are captured by value because the script runs after this method has
        // returned.
        m_login.script = [this, name, level](bool) {
            g_CurrentUser.Set(name, level);
            if (g_MainDlg && g_MainDlg->NavBar())
                g_MainDlg->NavBar()->SetLoginUser(QString::fromStdString(name), level);
            return true;
        };
    }

    std::string m_saved, m_dir;
    std::unique_ptr<CChannelManager> m_engine;
    std::unique_ptr<CMainDlg> m_main;
    CFakeMessages m_messages;
    CFakeLogin m_login;
    std::vector<std::string> m_hostCommands;
    std::vector<std::string> m_networkWritesOut;  // the cameras the exit's question names
};
