// What the live-view page does with the panes and channels, as plain C++: opening and clearing panes,
// drops and double clicks, the toolbar's actions (manual record, snapshot, talk, sound, digital zoom),
// the pane messages and the layout codes. The page widget only forwards clicks here and carries out
// what ILiveView asks; the engine calls go through ILiveEngine so tests can script them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "client/liveview/channel_labels.h"
#include "client/liveview/connect_queue.h"
#include "client/liveview/manual_record.h"
#include "client/liveview/split_layout.h"

class IMessages;
class IRights;

namespace liveview {

inline constexpr int kLiveRight = 6;  // the right every live action needs

// The engine calls of the page (CChannelManager and the device table in the program).
class ILiveEngine : public IManualRecordEngine {
  public:
    // Display slots 0..15 (one per pane).
    virtual int GetSlotChannel(int slot) = 0;
    virtual int StartSlot(int slot, int key, int stopFirst) = 0;
    virtual int SwapSlots(int from, int to) = 0;  // the adapter passes the two panes' windows
    virtual int SetSplit(int code) = 0;
    virtual int SetMainStreamFlags(int code, int slot) = 0;
    virtual int SetDecodeMode(int mode, int slot) = 0;
    virtual int SetSlotSound(int slot, int mute) = 0;
    virtual int SetSlotZoom(int slot, int l, int t, int r, int b, int restore) = 0;
    virtual int ApplyAutoAdjust(int slot) = 0;
    virtual int SaveCurrentScreen(int pane, int value) = 0;
    // Channels.
    virtual std::optional<DeviceText> Device(int device) = 0;  // nullopt for a free slot
    virtual bool ChannelOpen(int device, int channel) = 0;      // main connection up
    // Connected now: neither being opened nor lost (an open channel whose camera went is not).
    virtual bool ChannelConnected(int device, int channel) = 0;
    virtual bool RecordingNeeds(int device, int channel) = 0;   // plan, manual or alarm recording
    virtual int ChannelId(int device, int channel) = 0;         // database ID
    virtual int AutoAdjust(int device, int channel) = 0;
    virtual int ManualFlag(int device, int channel) = 0;
    virtual void SetManualFlag(int device, int channel, int flag) = 0;
    virtual int SetChannelOption(int device, int channel, int option, int value) = 0;
    virtual int DisconnectChannel(int device, int channel) = 0;
    virtual int TakeSnapshot(int slot) = 0;
    virtual int ToggleTalk(int slot) = 0;
    virtual bool IsBroadcast() = 0;
    virtual int RecordDrive() = 0;
    virtual int SecondOfDay() = 0;
    // A log row with the logged-in user's name.
    virtual void AddUserLog(int type, int event, const std::wstring& content, const std::wstring& source) = 0;
    virtual void PostChannelState(int device, int channel) = 0;
};

// What the page widget does for the controller.
class ILiveView {
  public:
    virtual ~ILiveView() = default;
    virtual void ShowSplit(int code) = 0;            // the split window takes the layout code
    virtual void RepaintPane(int pane) = 0;
    virtual bool PaneHasPicture(int pane) = 0;       // the pane holds a picture it paints
    virtual void ResetSound() = 0;                   // toolbar: mute ticked, volume 0
    virtual void RefreshCurrentScreen() = 0;         // the tree's "Current Screen" node
    virtual void PaneSelected(int pane) = 0;         // toolbar and panels follow the selected pane
    virtual void SetZoomCursor(bool on) = 0;         // the digital zoom cursor over the panes
    virtual void UpdateZoomDrag() {}                 // the drag rectangle changed (overlay)
};

// Layout code as stored in CURSCREEN: outside 1..18 gives 2, 6 gives 16 and 8 gives 18.
int NormaliseLayoutCode(int code);

// The device's clock as the tree's "Check time" sends it: "YYYY.MM.DD.hh.mm.ss" of the local time.
std::string CheckTimeText(int year, int month, int day, int hour, int minute, int second);

// Where a double-clicked channel goes: the pane that already shows it (rebind), else the selected pane
// when empty, else the first empty pane; -1 when every pane is busy.
struct DblClickTarget {
    int pane = -1;
    bool alreadyShown = false;
};
DblClickTarget ResolveDoubleClick(const std::array<int, kPaneCount>& paneKeys, int key, int selected);

// A drop of a channel on pane `target`.
enum class DropKind { Open, Rebind, Move };
struct DropPlan {
    DropKind kind = DropKind::Open;
    int from = -1;  // Move: the pane that showed the channel
};
DropPlan ResolveDrop(const std::array<int, kPaneCount>& paneKeys, int key, int target);

class LiveViewController {
  public:
    // connect queues a connect job (false when one for the channel runs already); cancel ends the one of
    // a channel the user closed.
    LiveViewController(ILiveEngine& engine, ILiveView& view, IRights& rights, IMessages& messages,
                       std::function<bool(const ConnectJob&)> connect,
                       std::function<void(int device, int channel)> cancel = {});

    // English UI text to the shown text (default: unchanged).
    void SetTranslator(std::function<std::string(const char* english)> translate) { m_translate = std::move(translate); }
    // Whether group switching runs (the refusals "Please stop the group through the cut!").
    void SetSwitchingQuery(std::function<bool()> query) { m_switching = std::move(query); }
    void SetGroupMode(bool on) { m_groupMode = on; }

    // Panes and channels. A kept channel is tried until it connects or is closed; so is every channel a
    // recording needs.
    void OpenChannelInPane(int device, int channel, int pane, int tries, bool save, bool keep = false);
    void ClearPane(int pane, bool save, int stopFirst);
    // Panes still holding a picture of a channel that is not connected now (its camera went, also while
    // the page was hidden) rebind the channel, which drops that picture and what the player still had
    // queued: they show black, as a pane whose channel is not up, until its next picture. -1: every pane.
    void BlankLostPanes(int key = -1);
    // Returns the pane that showed the channel, -1 for none.
    int CloseChannel(int device, int channel);
    // A channel closed for a while (its camera's address changed) opens again: in `pane` while that pane
    // is free, else in none; a channel already shown in a pane stays there alone. A recording it had
    // starts again once it is up. The channel is kept.
    void ReopenChannel(int device, int channel, int pane, int tries = 3);
    // The code is normalised; save writes it as the current screen's layout (groups do not).
    void SetSplit(int code, bool save = true);
    void DoubleClickChannel(int device, int channel);
    // A tree drop: false (nothing to do) without right 6 or in group mode; cancels the zoom drag.
    bool BeginDrop();
    void Drop(int device, int channel, int targetPane);
    std::array<int, kPaneCount> PaneKeys();

    // Pane messages (pane client coordinates).
    void OnPaneLButtonDown(int pane, int x, int y);
    void OnPaneRButtonDown(int pane);
    void OnPaneMouseMove(int pane, int x, int y);
    void OnPaneLButtonUp();
    void OnPaneDblClk(bool zoomed);

    // Toolbar and pane menu actions on the selected pane.
    void ToggleManualRecord();
    void TakeSnapshot();
    void ToggleTalk();
    void SetSound(bool on);
    bool ToggleDigitalZoom();
    void ToggleAutoAdjust();
    // Resets every pane's zoom and turns digital zoom off (group switching starts).
    void ResetDigitalZoom();

    int selectedPane() const { return m_selected; }
    int layoutCode() const { return m_layout; }
    bool digitalZoom() const { return m_zoomOn; }
    bool dragging() const { return m_drag; }
    // The drag rectangle's corners, pane client coordinates.
    std::array<int, 4> dragPoints() const { return {m_x0, m_y0, m_x1, m_y1}; }
    void CancelDrag() { m_drag = false; }

  private:
    bool Refused(const char* english);  // shows the text when group switching runs
    void Show(const std::string& text);
    std::string Tr(const char* english) const { return m_translate ? m_translate(english) : english; }
    int SelectedKey();

    ILiveEngine& m_engine;
    ILiveView& m_view;
    IRights& m_rights;
    IMessages& m_messages;
    std::function<bool(const ConnectJob&)> m_connect;
    std::function<void(int, int)> m_cancel;
    std::function<std::string(const char*)> m_translate;
    std::function<bool()> m_switching;
    bool m_groupMode = false;
    int m_selected = 0;
    int m_layout = 2;
    bool m_zoomOn = false;
    bool m_drag = false;
    int m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
};

}  // namespace liveview
