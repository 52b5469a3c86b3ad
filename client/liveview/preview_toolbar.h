// The 30-pixel strip under the live panes: zoom, talk, mute and volume, record, photo, broadcast, the
// layout chooser, full screen, previous/next group, group switching and the event-list switch. Every
// button reaches the page as buttonClicked(control id); the page ticks check boxes with its results.
#pragma once

#include <QImage>
#include <QWidget>
#include <map>

class CSkinButton;
class CSkinSlider;

namespace liveview {

enum ToolbarId : int {
    kIdZoom = 1011, kIdTalk = 1021, kIdMute = 1357, kIdVolume = 1222, kIdRecord = 1022, kIdPhoto = 1019,
    kIdBroadcast = 1024, kIdSplit = 1023, kIdFullScreen = 1016, kIdPrevGroup = 1017, kIdNextGroup = 1020,
    kIdGroupSwitch = 1010, kIdEventList = 1009, kIdBrowseSd = 1018,
};

class CPreviewToolbarDlg : public QWidget {
    Q_OBJECT
  public:
    explicit CPreviewToolbarDlg(QWidget* parent = nullptr);

    CSkinButton* Button(int id) const;
    CSkinSlider* Volume() const { return m_volume; }
    void SetChecked(int id, bool on);
    bool IsChecked(int id) const;
    // Mute box and slider (the page resets them to muted, 0).
    void SetSoundState(bool muted, int volume);
    // Full screen hides the event-list switch.
    void SetFullScreenMode(bool on);
    bool fullScreenMode() const { return m_fullScreen; }

  signals:
    void buttonClicked(int id);
    void volumeMoved(int position);
    void escapePressed();

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void Place();

    std::map<int, CSkinButton*> m_buttons;
    CSkinSlider* m_volume = nullptr;
    QImage m_background;
    bool m_fullScreen = false;
};

// The small pop-up of the six layouts under the toolbar's split button; closes when it loses focus.
class CSplitChooserDlg : public QWidget {
    Q_OBJECT
  public:
    explicit CSplitChooserDlg(QWidget* parent = nullptr);
    // Places the chooser at the right of `button` (screen coordinates), upward near the screen bottom.
    void PlaceBeside(const QRect& buttonOnScreen, int screenHeight);

  signals:
    void layoutChosen(int code);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace liveview
