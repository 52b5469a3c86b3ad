// The live-view page's engine calls over the channel manager and the device table: the controller's
// ILiveEngine and the connect jobs' IConnectEngine. Messages the page posts to itself go through the
// engine's notify window, like the engine's own.
#pragma once

#include <functional>

#include "client/engine/channel_manager.h"
#include "client/liveview/connect_queue.h"
#include "client/liveview/live_view_controller.h"

namespace liveview {

// The record mark of a channel (pane and tree): on while a file of the channel is open and its frames
// reach it (CRecordWriter::IsWriting), not merely while a recording is wanted. Never waits on a writer's
// file lock, which a disk that stopped answering holds; any thread may ask.
bool RecordMarkOn(const CChannelManager& engine, int device, int channel);

class CLiveEngine : public ILiveEngine, public IConnectEngine {
  public:
    // paneWindow gives the window a live pane's player draws into.
    CLiveEngine(CChannelManager& engine, INotifyWindow* notify, std::function<PaneWindow(int pane)> paneWindow,
                std::function<std::wstring()> userName);

    // ILiveEngine
    int RecordKind(int device, int channel) override;
    int StopRecord(int device, int channel) override;
    int StartRecordNow(int device, int channel, int drive, int second, int kind) override;
    int GetSlotChannel(int slot) override;
    int StartSlot(int slot, int key, int stopFirst) override;
    int SwapSlots(int from, int to) override;
    int SetSplit(int code) override;
    int SetMainStreamFlags(int code, int slot) override;
    int SetDecodeMode(int mode, int slot) override;
    int SetSlotSound(int slot, int mute) override;
    int SetSlotZoom(int slot, int l, int t, int r, int b, int restore) override;
    int ApplyAutoAdjust(int slot) override;
    int SaveCurrentScreen(int pane, int value) override;
    std::optional<DeviceText> Device(int device) override;
    bool ChannelOpen(int device, int channel) override;
    bool ChannelConnected(int device, int channel) override;
    bool RecordingNeeds(int device, int channel) override;
    int ChannelId(int device, int channel) override;
    int AutoAdjust(int device, int channel) override;
    int ManualFlag(int device, int channel) override;
    void SetManualFlag(int device, int channel, int flag) override;
    int SetChannelOption(int device, int channel, int option, int value) override;
    int DisconnectChannel(int device, int channel) override;
    int TakeSnapshot(int slot) override;
    int ToggleTalk(int slot) override;
    bool IsBroadcast() override;
    int RecordDrive() override;
    int SecondOfDay() override;
    void AddUserLog(int type, int event, const std::wstring& content, const std::wstring& source) override;
    void PostChannelState(int device, int channel) override;

    // IConnectEngine
    int ChannelState(int device, int channel) override;
    void SetChannelState(int device, int channel, int state) override;
    int ConnectChannel(int device, int channel) override;
    void ReportOutage(int device, int channel) override;
    int ChannelRow(int device, int channel) override;

  private:
    CChannelManager& m_engine;
    INotifyWindow* m_notify;
    std::function<PaneWindow(int)> m_paneWindow;
    std::function<std::wstring()> m_userName;
};

}  // namespace liveview
