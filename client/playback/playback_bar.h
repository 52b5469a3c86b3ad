#pragma once
// CPlaybackBarDlg: the playback page's bar along the bottom of the split window. Its buttons, speed box,
// mute box and sliders act on the page's selected pane through IPlaybackBarOwner; the page sets its
// checks, speed, sound and time text when the selected pane changes or plays. Time mode shows the time
// picker, the go-to button and the time bar switch; file mode the position slider and the time text.
#include <QImage>
#include <QWidget>
#include <map>

class CSkinButton;
class CSkinComboBox;
class CSkinSlider;
class QLabel;
class QTimeEdit;

// What the bar asks of the page, each on the selected pane.
class IPlaybackBarOwner {
  public:
    virtual ~IPlaybackBarOwner() = default;
    virtual void TogglePlayPause() = 0;
    virtual void StopSelectedPane() = 0;
    virtual void StepSelectedPane() = 0;
    virtual void TakeSnapshot() = 0;
    virtual bool SetMute(bool mute) = 0;
    virtual void SetSpeed(int rate) = 0;
    virtual void GotoTime(int second) = 0;
    virtual void SetVolume(int percent) = 0;
    virtual void SeekSelectedPercent(int percent) = 0;
    virtual bool ToggleZoomMode() = 0;
    virtual void ToggleFullScreen() = 0;
    // Flips the time bar's shown flag and lays the page out again.
    virtual void ToggleTimeBar() = 0;
    virtual void SetPositionDrag(bool dragging) = 0;
};

// Control ids (object names) of the bar.
enum : int {
    kBarPlay = 1210,
    kBarStop = 1219,
    kBarFrame = 1080,
    kBarPhoto = 1019,
    kBarZoom = 1350,
    kBarFullScreen = 1020,
    kBarSpeed = 1315,
    kBarMute = 1011,
    kBarVolume = 1222,
    kBarPosition = 1223,
    kBarTimeText = 1349,
    kBarTimePicker = 1230,
    kBarGoto = 1027,
    kBarTimeBarSwitch = 1010,
};

class CPlaybackBarDlg : public QWidget {
  public:
    CPlaybackBarDlg(IPlaybackBarOwner* owner, QWidget* parent = nullptr);

    void SetFileMode(bool fileMode);
    void SetPlayCheck(bool on);
    void SetZoomCheck(bool on);
    void SetSpeedFromRate(int rate);
    void SetSoundState(bool muted, int volume);
    void SetTime(int played, int total);

    // Controls by id, for the page's tests.
    QWidget* Control(int id) const;
    QString TimeText() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

  private:
    CSkinButton* AddButton(int id, int skinId, const char* tip, bool check);
    void Place();

    IPlaybackBarOwner* m_owner;
    std::map<int, QWidget*> m_controls;
    CSkinComboBox* m_speed;
    CSkinButton* m_play;
    CSkinButton* m_zoom;
    CSkinButton* m_mute;
    CSkinSlider* m_volume;
    CSkinSlider* m_position;
    QLabel* m_timeText;
    QTimeEdit* m_timePicker;
    bool m_fileMode = false;
};
