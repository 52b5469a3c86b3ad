#pragma once
// CNavBarDlg: the banner across the top of the main window: logo, five page tabs, login/logout and exit,
// the logged-in user and a clock drawn from digit pictures. Its one-second timer also runs the daily
// jobs: the purge of old log rows at 00:10:00 and the optional time sync of every connected camera. The
// time sync runs again when the client's own clock steps (purge_clock.h): at once, and for a while after
// for each camera that connects then, so that no camera keeps a time the client no longer has.
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "client/shell/nav_clock.h"

class CSkinButton;
class CChannelManager;
class IMessages;
class IRights;
class QLabel;

// What the bar asks of the main window.
class INavHost {
  public:
    virtual ~INavHost() = default;
    // True when the main window now shows `page`; false when the page lives on a secondary monitor
    // (placed there again if needed) and the main window kept its page.
    virtual bool ShowPage(int page) = 0;
    // The tab of the page already shown was clicked: its panes come back from full screen.
    virtual void LeaveFullScreen(int page) = 0;
    virtual void ExitSequence() = 0;
};

class CNavBarDlg : public QWidget {
    Q_OBJECT
  public:
    // Tab ids in page order, then login/logout and exit.
    static constexpr int kTabIds[5] = {1017, 1018, 1019, 1020, 1021};
    static constexpr int kLoginId = 1300;
    static constexpr int kExitId = 1305;

    CNavBarDlg(QWidget* parent, INavHost* host, IRights* rights, IMessages* messages, CChannelManager* engine);
    // Tells a time sync still running to stop after its current camera; never waits for it (the program
    // does, at exit, before the engine goes).
    ~CNavBarDlg() override;

    void SetLoginUser(const QString& name, int level);
    QString UserText() const;
    CSkinButton* Button(int id) const;
    // The page the main window shows, as far as the bar's own switches tell: a page that went to its
    // monitor never becomes it.
    int CurrentTab() const { return m_currentTab; }
    // Makes `page` the bar's current tab without asking anything (after the main window switched).
    void ShowTab(int page);
    const ClockFace& ShownClock() const { return m_clock.Face(); }
    // One tick of the one-second timer at time t (the timer passes the current time).
    void Tick(time_t t);
    // The once-a-second hook of the settings pages.
    void SetSecondTickHook(std::function<void(int secondOfDay)> hook) { m_secondTick = std::move(hook); }
    // Waits for a running time sync (tests).
    void JoinTimeSync();
    // The stop flag of the last time sync started (tests).
    bool TimeSyncStopped() const { return m_syncStop && m_syncStop->load(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void OnTab(int page);
    void OnLoginButton();
    void ShowClock(const std::vector<int>& places);
    void StartTimeSync(time_t now);
    // The sync after a step of the clock: a pass now and then, each to the channels not asked yet.
    void StepSyncPass(time_t now);

    INavHost* m_host;
    IRights* m_rights;
    IMessages* m_messages;
    CChannelManager* m_engine;
    std::array<CSkinButton*, 7> m_buttons{};
    std::array<QLabel*, kDateDigits + kTimeDigits> m_digits{};
    QLabel* m_logo = nullptr;
    QLabel* m_user = nullptr;
    int m_logoWidth = 0;
    int m_currentTab = 0;
    QImage m_banner;
    std::array<QImage, 12> m_clockPictures;
    std::array<QImage, 7> m_faces;
    CClockDisplay m_clock;
    CDailyJob m_purgeJob, m_syncJob;
    QTimer m_timer;
    std::function<void(int)> m_secondTick;
    std::shared_ptr<std::atomic<bool>> m_syncStop;  // of the last sync started; each sync holds its own
    struct StepSync {
        std::vector<char> sent;  // by slot and channel; only the pass running touches it
        std::atomic<bool> running{false}, stop{false};
    };
    std::shared_ptr<StepSync> m_stepSync;  // of the last step seen
    uint64_t m_stepsSeen = 0;
    int m_stepTicks = 0;  // ticks since that step while its passes go on; -1 once they ended
};
