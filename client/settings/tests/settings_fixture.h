#pragma once
// The settings pages on a private copy of the shipped database, with scripted message boxes and dialogs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/settings/settings_hooks.h"
#include "client/store/data_store.h"

struct ScriptedMessages : IMessages, INotices {
    std::vector<std::string> shown;
    std::vector<std::string> notices;  // shown without waiting for a click
    QWidget* noticeOver = nullptr;     // the window the last one was shown over
    std::deque<bool> answers;  // OK when empty
    bool ShowMessageBox(const std::string& text, const std::string&, bool) override {
        shown.push_back(text);
        if (answers.empty()) return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowNotice(const std::string& text, QWidget* over) override {
        notices.push_back(text);
        noticeOver = over;
    }
    std::vector<std::string> redrawn;  // texts an open notice took in place; empty: it was closed
    void RedrawNotice(const std::string&, const std::string& text) override { redrawn.push_back(text); }
    std::string Last() const { return shown.empty() ? std::string() : shown.back(); }
};

// Each RunModal takes the next step; a step gets the shown dialog, fills it and presses its buttons.
struct ScriptedDialogs : IDialogRunner {
    std::deque<std::function<void(QDialog&)>> steps;
    int runs = 0;
    int RunModal(QDialog& dialog) override {
        ++runs;
        if (steps.empty()) return QDialog::Rejected;
        auto step = std::move(steps.front());
        steps.pop_front();
        dialog.show();
        step(dialog);
        const int result = dialog.result();
        dialog.hide();
        return result;
    }
    template <typename D>
    void Then(std::function<void(D&)> fill) {
        steps.push_back([fill](QDialog& d) { fill(dynamic_cast<D&>(d)); });
    }
};

struct FakeLiveView : ILiveViewHooks {
    bool switching = false;
    std::vector<int> startupOpened;  // device slots
    int forgotten = 0, startedOver = 0;
    bool IsGroupSwitching() override { return switching; }
    int CloseChannel(int, int) override { return -1; }
    void OpenChannel(int, int, int) override {}
    void OpenStartupChannels(int slot) override { startupOpened.push_back(slot); }
    void ForgetRemovedChannels() override { ++forgotten; }
    void StartOver() override { ++startedOver; }
};

class CWidgetStore : public CDataStore {
  public:
    using CDataStore::ClearWriteGuard;
    using CDataStore::TrySetWriteGuard;
};

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    void Restart();
    SettingsContext Ctx();
    // Runs the event loop until `done` or 10 seconds.
    static bool WaitUntil(const std::function<bool()>& done, int ms = 10000);
    // Stores a device host:80 (account admin / x) in `area`; its slot.
    int AddDevice(const wchar_t* host, const wchar_t* name, int channels, int area);
    // Stores a device host:port with the account admin / `password` in `store`; its slot.
    static int AddDeviceRow(CDataStore& store, const wchar_t* host, int port, const wchar_t* password,
                            int channels, int area, const wchar_t* name = L"");

    std::string m_dir, m_dbPath, m_configPath;
    std::unique_ptr<CWidgetStore> m_store;
    ScriptedMessages m_messages;
    ScriptedDialogs m_dialogs;
    FakeLiveView m_liveView;
};
