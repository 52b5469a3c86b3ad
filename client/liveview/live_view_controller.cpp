/*
 * Carries out the live page's actions by asking the engine to bind panes to channels and the view
 * to repaint. The engine holds which channel each pane shows, and that is read afresh through
 * GetSlotChannel; only the selected pane, layout, zoom and drag state live here. Opening binds the
 * pane first and then queues a connect job, while double clicks and drops first work out a plan
 * from the current panes. Zoom drags run from button down through moves to button up. Most user
 * actions check the right and the selected channel before touching the engine.
 */
#include "client/liveview/live_view_controller.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "client/engine/record_path.h"
#include "client/liveview/channel_key.h"
#include "client/shell/shell_interfaces.h"
#include "platform/text_convert.h"

namespace liveview {

namespace {
constexpr const char* kStopGroupFirst = "Please stop the group through the cut!";
}

// Applying it twice changes nothing, since 16, 18 and 2 map to themselves, so an already
// normalised code may be passed in again.
int NormaliseLayoutCode(int code) {
    if (code == 6) return 16;
    if (code == 8) return 18;
    if (code < 1 || code > 18) return 2;
    return code;
}

std::string CheckTimeText(int year, int month, int day, int hour, int minute, int second) {
    char text[32];
    // Zero padding keeps the fields at fixed places, as in "2024.03.05.07.08.09"; those 19
    // characters fit the buffer with room to spare.
    std::snprintf(text, sizeof text, "%04d.%02d.%02d.%02d.%02d.%02d", year, month, day, hour, minute, second);
    return text;
}

// The key must be a real channel's, as -1 would match an empty pane. With pane 2 selected and
// panes 0 and 2 empty, a channel already in pane 5 gives {5, true}, and one shown nowhere gives
// {2, false}.
DblClickTarget ResolveDoubleClick(const std::array<int, kPaneCount>& paneKeys, int key, int selected) {
    for (int p = 0; p < kPaneCount; ++p)
        if (paneKeys[p] == key) return {p, true};
    if (selected >= 0 && selected < kPaneCount && paneKeys[selected] == -1) return {selected, false};
    for (int p = 0; p < kPaneCount; ++p)
        if (paneKeys[p] == -1) return {p, false};
    return {};
}

// Indexes with target unchecked, so the caller has to check the range first. The target is tested
// before the search, so a channel dropped on its own pane is never a Move.
DropPlan ResolveDrop(const std::array<int, kPaneCount>& paneKeys, int key, int target) {
    if (paneKeys[target] == key) return {DropKind::Rebind};
    for (int p = 0; p < kPaneCount; ++p)
        if (paneKeys[p] == key) return {DropKind::Move, p};
    return {DropKind::Open};
}

// The four references are kept, so those objects must outlive the controller. cancel may be empty
// and is tested before use; connect is called without a test and must be set.
LiveViewController::LiveViewController(ILiveEngine& engine, ILiveView& view, IRights& rights, IMessages& messages,
                                       std::function<bool(const ConnectJob&)> connect,
                                       std::function<void(int, int)> cancel)
    : m_engine(engine),
      m_view(view),
      m_rights(rights),
      m_messages(messages),
      m_connect(std::move(connect)),
      m_cancel(std::move(cancel)) {}

void LiveViewController::Show(const std::string& text) { m_messages.ShowMessageBox(text, "", false); }

// Without a switching query nothing is refused. A true result means the message has been shown, so
// the caller only has to leave.
bool LiveViewController::Refused(const char* english) {
    if (!m_switching || !m_switching()) return false;
    Show(Tr(english));
    return true;
}

std::array<int, kPaneCount> LiveViewController::PaneKeys() {
    std::array<int, kPaneCount> keys{};
    for (int p = 0; p < kPaneCount; ++p) keys[p] = m_engine.GetSlotChannel(p);
    return keys;
}

// Gives -1 for an empty pane, and for any key that does not decode to a channel.
int LiveViewController::SelectedKey() {
    const int key = m_engine.GetSlotChannel(m_selected);
    return DecodeChannelKey(key) ? key : -1;
}

// Pane -1 connects the channel without showing it, and a pane past the end is treated the same
// way.
void LiveViewController::OpenChannelInPane(int device, int channel, int pane, int tries, bool save, bool keep) {
    if (!ValidRef(device, channel)) return;
    if (pane >= kPaneCount) pane = -1;
    const int key = EncodeChannelKey(device, channel);
    // The pane is bound before the channel is up; its pictures start when frames arrive.
    if (pane >= 0) m_engine.StartSlot(pane, key, 0);
    // An open channel gets no new job. A channel that a recording needs is kept even when the
    // caller did not ask for it.
    if (!m_engine.ChannelOpen(device, channel))
        m_connect(ConnectJob{device, channel, tries, keep || m_engine.RecordingNeeds(device, channel)});
    // The stored screen holds the channel's database ID, not the pane key.
    if (save && pane >= 0) m_engine.SaveCurrentScreen(pane, m_engine.ChannelId(device, channel));
}

// Pane -1 empties every pane but leaves the saved screen alone, whatever save says. The sound
// controls are reset in all cases, even when the pane was already empty or out of range.
void LiveViewController::ClearPane(int pane, bool save, int stopFirst) {
    if (pane == -1) {
        for (int p = 0; p < kPaneCount; ++p) {
            if (m_engine.GetSlotChannel(p) == -1) continue;
            m_engine.StartSlot(p, -1, stopFirst);
            m_view.RepaintPane(p);
        }
    } else if (pane >= 0 && pane < kPaneCount && m_engine.GetSlotChannel(pane) != -1) {
        m_engine.StartSlot(pane, -1, stopFirst);
        if (save) m_engine.SaveCurrentScreen(pane, -1);
        m_view.RepaintPane(pane);
    }
    m_view.ResetSound();
}

void LiveViewController::BlankLostPanes(int key) {
    for (int p = 0; p < kPaneCount; ++p) {
        const int shown = m_engine.GetSlotChannel(p);
        const auto ref = DecodeChannelKey(shown);
        if (!ref || (key != -1 && shown != key)) continue;
        // Only a pane that still paints a picture of a lost channel is rebound; one without a
        // picture has nothing to drop.
        if (m_engine.ChannelConnected(ref->device, ref->channel) || !m_view.PaneHasPicture(p)) continue;
        m_engine.StartSlot(p, shown, 0);
        m_view.RepaintPane(p);
    }
}

int LiveViewController::CloseChannel(int device, int channel) {
    if (!ValidRef(device, channel)) return -1;
    // The connect job is cancelled before the disconnect, so that a pending attempt does not bring
    // the channel back up.
    if (m_cancel) m_cancel(device, channel);
    m_engine.DisconnectChannel(device, channel);
    const int key = EncodeChannelKey(device, channel);
    int shown = -1;
    for (int p = 0; p < kPaneCount; ++p) {
        if (m_engine.GetSlotChannel(p) != key) continue;
        m_engine.StartSlot(p, -1, 1);
        m_view.RepaintPane(p);
        shown = p;
        // One pane is enough: double clicks, drops and ReopenChannel avoid showing a channel in a
        // second pane.
        break;
    }
    // Posted last, when the channel is disconnected and its pane is free, so a receiver sees the
    // final state.
    m_engine.PostChannelState(device, channel);
    return shown;
}

void LiveViewController::ReopenChannel(int device, int channel, int pane, int tries) {
    if (!ValidRef(device, channel)) return;
    const std::array<int, kPaneCount> keys = PaneKeys();
    // Shown meanwhile (the user opened it in another pane): a second pane would outlive its next close.
    const bool shown = std::find(keys.begin(), keys.end(), EncodeChannelKey(device, channel)) != keys.end();
    // If pane 3 was taken by another channel meanwhile, that channel stays and this one connects
    // without a pane.
    if (shown || pane < 0 || pane >= kPaneCount || keys[pane] != -1) pane = -1;
    // A camera that has just moved may take a while to accept connections at its new place: kept.
    OpenChannelInPane(device, channel, pane, tries, false, true);
    // With no pane bound, the screen has not changed and needs no repaint.
    if (pane < 0) return;
    m_view.RepaintPane(pane);
    m_view.RefreshCurrentScreen();
}

void LiveViewController::SetSplit(int code, bool save) {
    // Normalised before anything else, so that the view, the engine, m_layout and the saved screen
    // all get the same code.
    code = NormaliseLayoutCode(code);
    m_view.ShowSplit(code);
    m_engine.SetSplit(code);
    m_engine.SetMainStreamFlags(code, -1);
    m_layout = code;
    // Here -1 stands in place of a pane number and the value is the layout code, not a channel ID.
    if (save) m_engine.SaveCurrentScreen(-1, code);
}

void LiveViewController::DoubleClickChannel(int device, int channel) {
    if (!ValidRef(device, channel) || !m_engine.Device(device)) return;
    if (!m_rights.CheckUserRight(kLiveRight)) return;
    const DblClickTarget t = ResolveDoubleClick(PaneKeys(), EncodeChannelKey(device, channel), m_selected);
    // With every pane busy the channel is not connected either.
    if (t.pane < 0) return;
    OpenChannelInPane(device, channel, t.pane, 1, true);
    // A rebind leaves the same channel in the same pane, so the tree's screen node is still right.
    if (!t.alreadyShown) m_view.RefreshCurrentScreen();
}

bool LiveViewController::BeginDrop() {
    if (!m_rights.CheckUserRight(kLiveRight) || m_groupMode) return false;
    m_drag = false;
    return true;
}

void LiveViewController::Drop(int device, int channel, int target) {
    if (!ValidRef(device, channel) || target < 0 || target >= kPaneCount) return;
    const int key = EncodeChannelKey(device, channel);
    // Planned before any pane is cleared, because ClearPane changes the keys the plan rests on.
    const DropPlan plan = ResolveDrop(PaneKeys(), key, target);
    switch (plan.kind) {
        // Returns without refreshing the screen node, as no pane has changed its channel.
        case DropKind::Rebind:
            OpenChannelInPane(device, channel, target, 1, true);
            return;
        case DropKind::Open:
            ClearPane(target, true, 0);
            OpenChannelInPane(device, channel, target, 1, true);
            break;
        case DropKind::Move:
            // The target is emptied before the swap, so the source pane ends up empty. Moving from
            // pane 1 to a busy pane 4 clears 4, saves 1 as empty, swaps, then saves the channel
            // under 4. The channel that was in 4 loses its pane but is not disconnected here.
            ClearPane(target, true, 0);
            m_engine.SaveCurrentScreen(plan.from, -1);
            m_engine.SwapSlots(plan.from, target);
            m_engine.SaveCurrentScreen(target, m_engine.ChannelId(device, channel));
            m_view.RepaintPane(plan.from);
            m_view.RepaintPane(target);
            break;
    }
    m_view.RefreshCurrentScreen();
}

void LiveViewController::OnPaneLButtonDown(int pane, int x, int y) {
    if (pane < 0 || pane >= kPaneCount) return;
    // Selection follows the click whether or not zoom is on; only the drag below depends on zoom.
    m_selected = pane;
    m_view.PaneSelected(pane);
    if (!m_zoomOn) return;
    m_view.SetZoomCursor(true);
    m_drag = true;
    // Both corners start at the press point, so a click without movement measures zero and does
    // not zoom.
    m_x0 = m_x1 = x;
    m_y0 = m_y1 = y;
    m_view.UpdateZoomDrag();
}

// Also ends a running drag, so with zoom on the next left release shows the whole picture.
void LiveViewController::OnPaneRButtonDown(int pane) {
    if (pane < 0 || pane >= kPaneCount) return;
    m_selected = pane;
    m_drag = false;
    m_view.PaneSelected(pane);
    m_view.UpdateZoomDrag();
}

void LiveViewController::OnPaneMouseMove(int pane, int x, int y) {
    if (!m_zoomOn) return;
    m_view.SetZoomCursor(true);
    if (!m_drag) return;
    // Coordinates belong to one pane, so a move over another cannot extend the rectangle. The drag
    // ends, and setting the left corner to the right one leaves it with no width.
    if (pane != m_selected) {
        m_drag = false;
        m_x0 = m_x1;
    } else {
        m_x1 = x;
        m_y1 = y;
    }
    m_view.UpdateZoomDrag();
}

// Both sides must be more than 10: a drag from (100, 50) to (111, 61) zooms, while one to (110,
// 61) is 10 wide and restores the picture. The corners are sorted, so the drag may run in any
// direction.
void LiveViewController::OnPaneLButtonUp() {
    // Remembered before the flag is cleared, since the flag is dropped even when zoom is off.
    const bool dragged = m_drag;
    m_drag = false;
    if (!m_zoomOn) return;
    m_view.SetZoomCursor(true);
    // A release without a drag of its own (the drag was cancelled, or began before zoom was on) shows the
    // whole picture, as a drag too small to zoom does.
    if (dragged && std::abs(m_x0 - m_x1) > 10 && std::abs(m_y0 - m_y1) > 10)
        m_engine.SetSlotZoom(m_selected, std::min(m_x0, m_x1), std::min(m_y0, m_y1), std::max(m_x0, m_x1),
                             std::max(m_y0, m_y1), 0);
    else
        m_engine.SetSlotZoom(m_selected, 0, 0, 0, 0, 1);
    m_view.UpdateZoomDrag();
}

void LiveViewController::OnPaneDblClk(bool zoomed) {
    // The release after a double click then does not count as a drag.
    m_drag = false;
    m_view.UpdateZoomDrag();
    if (zoomed) {
        m_engine.SetMainStreamFlags(m_layout, m_selected);
        m_engine.SetDecodeMode(1, m_selected);
    } else {
        // Slot -1 undoes the choice of a single pane, as SetSplit does for the stream flags.
        m_engine.SetMainStreamFlags(m_layout, -1);
        m_engine.SetDecodeMode(0, -1);
    }
}

void LiveViewController::ToggleManualRecord() {
    if (!m_rights.CheckUserRight(kLiveRight)) return;
    const auto ref = DecodeChannelKey(SelectedKey());
    if (!ref) return;
    const auto device = m_engine.Device(ref->device);
    if (!device) return;
    const ManualRecordOutcome out = RunManualRecord(m_engine, ref->device, ref->channel, RecordRequest::Toggle,
                                                    m_engine.RecordDrive(), m_engine.SecondOfDay());
    // A failure ends here with its message, so neither the flag nor the log changes. A negative
    // manualFlag also leaves both as they were, without a message.
    if (out.failure) {
        Show(Tr(WideToUtf8(out.failure).c_str()));
        return;
    }
    if (out.manualFlag < 0) return;
    // Stored before the state is posted, so a receiver that reads the flag finds the new value.
    m_engine.SetManualFlag(ref->device, ref->channel, out.manualFlag);
    m_engine.AddUserLog(2, 3, Utf8ToWide(Tr(WideToUtf8(out.logText).c_str())),
                        FormatChannel(ChannelLabel::RecordSource, *device, ref->channel));
    m_engine.PostChannelState(ref->device, ref->channel);
}

void LiveViewController::TakeSnapshot() {
    if (!m_rights.CheckUserRight(kLiveRight)) return;
    // The snapshot path is built and checked by the engine; the working directory is never changed. A
    // picture with no folder to go to (its drive away or not this client's) is said so; the other
    // refusals (no picture in the pane) stay silent.
    if (m_engine.TakeSnapshot(m_selected) == kSnapshotFolderRefused) Show(Tr(kSnapshotFolderText));
}

void LiveViewController::ToggleTalk() {
    if (!m_rights.CheckUserRight(kLiveRight)) return;
    if (Refused(kStopGroupFirst)) return;
    const auto ref = DecodeChannelKey(SelectedKey());
    if (!ref) return;
    if (m_engine.IsBroadcast()) {
        Show(Tr("Please stop the voice broadcast!"));
        return;
    }
    // The result has three meanings: -1 is a failure, a decodable channel key names the channel
    // whose intercom is already open, and anything else is success.
    const int result = m_engine.ToggleTalk(m_selected);
    if (result == -1) {
        Show(Tr("Close Talk Failure!"));
        return;
    }
    if (const auto other = DecodeChannelKey(result)) {
        const auto device = m_engine.Device(other->device);
        // If that device has gone from the table the name is left empty, but the message still
        // appears.
        const std::wstring who =
            device ? FormatChannel(ChannelLabel::RecordSource, *device, other->channel) : std::wstring();
        Show(WideToUtf8(who) + " " + Tr("Open intercom! turn off the intercom and then turn on!"));
        return;
    }
    m_engine.PostChannelState(ref->device, ref->channel);
}

void LiveViewController::SetSound(bool on) {
    if (!m_rights.CheckUserRight(kLiveRight)) return;
    if (Refused(kStopGroupFirst)) {
        // Puts the toolbar's sound controls back to muted, as the request was not carried out.
        m_view.ResetSound();
        return;
    }
    const auto ref = DecodeChannelKey(SelectedKey());
    if (!ref) {
        m_view.ResetSound();
        return;
    }
    // The engine's argument is a mute flag, so it is the reverse of on: switching sound on passes
    // 0.
    if (m_engine.SetSlotSound(m_selected, on ? 0 : 1) != 0) {
        Show(Tr("On / off audio failed!"));
        return;
    }
    m_engine.PostChannelState(ref->device, ref->channel);
}

// Turning zoom on only sets the flag; pictures change with the first drag release. Turning it off
// restores the panes through ResetDigitalZoom.
bool LiveViewController::ToggleDigitalZoom() {
    if (Refused(kStopGroupFirst)) return false;
    if (!m_zoomOn) {
        m_zoomOn = true;
        return true;
    }
    ResetDigitalZoom();
    return false;
}

void LiveViewController::ResetDigitalZoom() {
    // Every pane is restored, not just the selected one, since the user may have zoomed several in
    // turn. The engine calls are skipped when zoom is off, but the drag and cursor are cleared
    // either way.
    if (m_zoomOn)
        for (int p = 0; p < kPaneCount; ++p) m_engine.SetSlotZoom(p, 0, 0, 0, 0, 1);
    m_zoomOn = false;
    m_drag = false;
    m_view.SetZoomCursor(false);
    m_view.UpdateZoomDrag();
}

void LiveViewController::ToggleAutoAdjust() {
    const auto ref = DecodeChannelKey(SelectedKey());
    if (!ref) return;
    // Written as the opposite of the current setting, before the repaint and ApplyAutoAdjust, so
    // both come after the change.
    m_engine.SetChannelOption(ref->device, ref->channel, 6, m_engine.AutoAdjust(ref->device, ref->channel) ? 0 : 1);
    m_view.RepaintPane(m_selected);
    m_engine.ApplyAutoAdjust(m_selected);
}

}  // namespace liveview
