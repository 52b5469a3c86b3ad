#pragma once
// What the settings pages need from outside themselves, as interfaces so that the shell installs the
// real ones and tests script the answers.
#include <functional>
#include <string>
#include <vector>

#include "client/shell/shell_interfaces.h"

class CDataStore;
class QDialog;
class QObject;
class QWidget;

// The live view, as the settings pages reach it (implemented by the live-view page).
class ILiveViewHooks {
  public:
    virtual ~ILiveViewHooks() = default;
    virtual bool IsGroupSwitching() = 0;
    // Closes a live channel; the pane that showed it, -1 for none.
    virtual int CloseChannel(int slot, int channel) = 0;
    // Opens a channel again as it was closed: in `pane` while that pane is free (-1: in none), so that
    // what it recorded records again.
    virtual void OpenChannel(int slot, int channel, int pane) = 0;
    // Opens the channels of device `slot` that the start-up opens (its panes of the current screen, its
    // plan and automatic recordings) where they are not open already: for a camera found at its new
    // address after the start-up connected them at the old one.
    virtual void OpenStartupChannels(int slot) = 0;
    // The channels of device `slot` the live view is connecting or will try again: wanted, though not
    // open. None without a live view.
    virtual std::vector<int> WantedChannels(int /*slot*/) { return {}; }
    // The user edited device `slot`: what the live view wants of it and has not open is tried at once, at
    // the row as it is now; channels the edit removed are no longer wanted.
    virtual void RetryChannels(int /*slot*/) {}
    // Devices or areas were deleted: channels that no longer exist are no longer wanted.
    virtual void ForgetRemovedChannels() {}
    // The device table was replaced (a configuration import): what the live view still holds of the old
    // one goes (channels waiting for their next try, panes bound to channels that are not open), and the
    // channels open as the start-up opens them, by the settings as they are now.
    virtual void StartOver() {}
};

// Runs a dialog modally; returns QDialog::Accepted or Rejected. Tests fill the dialog and press its
// buttons instead.
class IDialogRunner {
  public:
    virtual ~IDialogRunner() = default;
    virtual int RunModal(QDialog& dialog) = 0;
};

// Shows a message and returns at once: news that must hold nothing up (the start-up's). `over`: the
// window it belongs to (null: the active one); a modal window running meanwhile leaves it usable only
// as that window's child.
class INotices {
  public:
    virtual ~INotices() = default;
    virtual void ShowNotice(const std::string& text, QWidget* over) = 0;
    // News that changes as it goes on: the notice shown last under `key` takes `text` while it is still
    // open; once closed, a new one shows it.
    virtual void UpdateNotice(const std::string& /*key*/, const std::string& text, QWidget* over) {
        ShowNotice(text, over);
    }
    // The notice shown last under `key` takes `text` in place while it is still open; an empty text closes
    // it. A notice already closed is not shown again.
    virtual void RedrawNotice(const std::string& /*key*/, const std::string& /*text*/) {}
};

struct SettingsContext {
    CDataStore* store = nullptr;  // the channel manager in the program
    IMessages* messages = nullptr;
    INotices* notices = nullptr;
    IDialogRunner* dialogs = nullptr;
    ILiveViewHooks* liveView = nullptr;
    std::string configPath;  // "Config.ini"; empty: the program folder's
    // Owns the network writes whose camera is still looked for after the page's look-up (the main window
    // in the program); none: such a write's channels are left closed and named.
    QObject* follows = nullptr;
};

// The context the program runs with: the channel manager, the skinned message box (modal, and without a
// modal loop for notices), exec() for dialogs,
// and, until the live view installs its own, hooks that never report switching and disconnect through
// the channel manager. Pages built without a context use it.
SettingsContext& DefaultSettingsContext();
