// The alarm pop-up: a frameless stay-on-top window showing the alarming channel's picture (display
// slot 16), its channel, type and time and the number of alarms waiting; "Next" walks the queue and a
// mouse on the picture steers the camera in nine zones.
#pragma once

#include "client/liveview/alarm_queue.h"
#include "client/liveview/panel_common.h"
#include "client/shell/controls/skin_dialog.h"

class CSkinButton;
class QLabel;

namespace liveview {

class CSingleVideoWnd;
class CZoneSteering;

inline constexpr int kAlarmSlot = 16;
// The channel key bound to slot 16 by the pop-up, -1 when none (UI thread only). The page builds a new
// pop-up when it is -1.
extern int g_AlarmPopupKey;

class CAlarmPopupDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CAlarmPopupDlg(const PanelContext& ctx, QWidget* parent = nullptr);
    // Stops slot 16 and detaches the picture when it still shows this window's channel, so a pop-up
    // deleted without Cancel leaves no slot feeding a dead pane.
    ~CAlarmPopupDlg() override;

    void AddAlarm(int channelKey, int kind);
    void OnNext();
    void OnCancel() override;
    bool IsOpen() const { return m_open; }
    const AlarmQueue& Queue() const { return m_queue; }
    QLabel* Value(int id) const;
    CSkinButton* NextButton() const { return m_next; }
    CSingleVideoWnd* Video() const { return m_video; }
    // The queueing time of new alarms (tests fix it); local time by default.
    std::function<std::wstring()> now;

  protected:
    void OnInitDialog() override;
    void OnOK() override {}
    void OnSkinSize(int type, int cx, int cy) override;

  private:
    void ShowAlarm(const AlarmView& view);

    PanelContext m_ctx;
    AlarmQueue m_queue;
    bool m_open = false;
    CSingleVideoWnd* m_video;
    CZoneSteering* m_steering;
    QLabel *m_channel, *m_type, *m_time, *m_length;
    CSkinButton *m_next, *m_cancel;
};

}  // namespace liveview
