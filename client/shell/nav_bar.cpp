#include "client/shell/nav_bar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "client/engine/channel_manager.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/current_user.h"
#include "client/shell/shell_interfaces.h"
#include "client/shell/ui_text.h"
#include "client/store/store_types.h"
#include "platform/app_folder.h"
#include "platform/background_work.h"
#include "platform/clock.h"

namespace {

struct ButtonDef {
    int id, face, x;
    UiKey text;
};
// Faces by resource id: 168 live view, 167 playback, 166 e-map, 162 settings, 165 logs, 164 login, 163 exit.
const ButtonDef kButtons[7] = {
    {1017, 168, 238, "Preview"}, {1018, 167, 301, "Playback"}, {1019, 166, 364, "EMap"},
    {1020, 162, 427, "Config"},  {1021, 165, 490, "Logs"},     {1300, 164, 553, "Logout user"},
    {1305, 163, 616, "Exit"},
};
// Page of each tab button, in button order.
const int kTabPage[5] = {0, 1, 2, 3, 4};
const int kTabRight[5] = {-1, kRightPlayback, kRightEMap, kRightConfig, kRightLogs};
// After a step of the clock, a pass every few ticks for ten minutes reaches the cameras that connect
// later (at a start, all of them).
constexpr int kStepSyncEvery = 5, kStepSyncTicks = 600;
// Tab order of the buttons above is live view, playback, e-map, settings, logs: ids 1017, 1018, 1019,
// 1020, 1021 show pages 0, 1, 2, 3, 4.

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

CNavBarDlg::CNavBarDlg(QWidget* parent, INavHost* host, IRights* rights, IMessages* messages,
                       CChannelManager* engine)
    : QWidget(parent), m_host(host), m_rights(rights), m_messages(messages), m_engine(engine) {
    setObjectName("155");
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_banner = LoadSkinBitmap(140);
    for (int i = 0; i < 10; ++i) m_clockPictures[i] = LoadSkinBitmap(141 + i);
    m_clockPictures[kDateSeparator] = LoadSkinBitmap(151);
    m_clockPictures[kTimeSeparator] = LoadSkinBitmap(152);
    const QColor text = fromColorRef(g_SkinTextColor);
    for (int i = 0; i < 7; ++i) {
        const ButtonDef& def = kButtons[i];
        auto kind = i < 5 ? CSkinButton::kRadioButton : CSkinButton::kPushButton;
        auto* b = new CSkinButton(Q(UiText(def.text)), this, kind);
        b->setObjectName(QString::number(def.id));
        b->setFocusPolicy(Qt::NoFocus);
        QFont small = b->font();
        small.setPixelSize(11);
        b->setFont(small);
        m_faces[i] = LoadSkinBitmap(def.face);
        b->setGeometry(def.x, 0, 60, 60);
        if (!m_faces[i].isNull()) b->SetBitmap(m_faces[i], def.x, 0);
        b->SetTextColor(toColorRef(text));
        m_buttons[i] = b;
        if (i < 5)
            connect(b, &QAbstractButton::clicked, this, [this, i] { OnTab(i); });
    }
    connect(m_buttons[5], &QAbstractButton::clicked, this, [this] { OnLoginButton(); });
    connect(m_buttons[6], &QAbstractButton::clicked, this, [this] {
        // The exit deletes this bar and its buttons: it runs once the click has been handled, on the
        // main window.
        INavHost* host = m_host;
        if (host)
            QMetaObject::invokeMethod(this->parent() ? this->parent() : this, [host] { host->ExitSequence(); },
                                      Qt::QueuedConnection);
    });
    m_buttons[0]->setChecked(true);
    for (size_t i = 0; i < m_digits.size(); ++i) {
        auto* label = new QLabel(this);
        // Date digits are statics 1208-1217, time digits 1218-1225.
        label->setObjectName(QString::number(1208 + static_cast<int>(i)));
        m_digits[i] = label;
    }
    for (size_t i = 0; i < m_digits.size(); ++i) m_digits[i]->setPixmap(QPixmap::fromImage(m_clockPictures[m_clock.Face()[i]]));
    m_logo = new QLabel(this);
    m_logo->setObjectName("1303");
    QImage logo(Q(AppFile("logo.bmp")), "BMP");
    if (!logo.isNull()) {
        m_logo->setPixmap(QPixmap::fromImage(logo));
        m_logoWidth = logo.width();
    }
    m_user = new QLabel(this);
    m_user->setObjectName("1309");
    QPalette pal = m_user->palette();
    pal.setColor(QPalette::WindowText, text);
    m_user->setPalette(pal);
    SetLoginUser({}, kLevelNobody);
    time_t now = g_CurrentTime.Get() ? g_CurrentTime.Get() : Now();
    ShowClock(m_clock.Update(now));
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(Now()); });
    m_timer.start();
}

CNavBarDlg::~CNavBarDlg() {
    m_timer.stop();
    if (m_syncStop) m_syncStop->store(true);
    if (m_stepSync) m_stepSync->stop.store(true);
}

void CNavBarDlg::JoinTimeSync() {
    WaitForBackgroundWork(std::chrono::seconds(30));
}

CSkinButton* CNavBarDlg::Button(int id) const {
    for (CSkinButton* b : m_buttons)
        if (b && b->objectName().toInt() == id) return b;
    return nullptr;
}

void CNavBarDlg::SetLoginUser(const QString& name, int level) {
    m_user->setText(Q(UiText("Users")) + ": " + (name.isEmpty() ? Q(UiText("none")) : name));
    const bool guest = level == kLevelGuest;
    for (int id : {1018, 1019, 1021}) Button(id)->setEnabled(!guest);
}

QString CNavBarDlg::UserText() const {
    return m_user->text();
}

void CNavBarDlg::ShowClock(const std::vector<int>& places) {
    for (int i : places) m_digits[i]->setPixmap(QPixmap::fromImage(m_clockPictures[m_clock.Face()[i]]));
}

void CNavBarDlg::Tick(time_t t) {
    ShowClock(m_clock.Update(t));
    const int s = SecondOfDay(t);
    // The purge's clock looks at the clock every second, so a step is seen at once.
    const uint64_t steps = m_engine ? (m_engine->PurgeClock().Observe(t), m_engine->PurgeClock().Steps()) : 0;
    if (m_purgeJob.Tick(t, 600) && m_engine) m_engine->PurgeOldLogs();
    // The sync job always follows the clock, so that switching the sync on does not run it at once.
    const bool syncDue = m_syncJob.Tick(t, g_SystemSettings.CHECKTIME);
    const bool syncOn = g_SystemSettings.ENABLETIME != 0;
    if (syncDue && syncOn) StartTimeSync(t);
    if (steps != m_stepsSeen) {
        m_stepsSeen = steps;
        // A step's passes end those of the step before, which would send a time no longer the clock's.
        if (m_stepSync) m_stepSync->stop.store(true);
        m_stepSync = std::make_shared<StepSync>();
        m_stepTicks = 0;
    }
    if (m_stepSync && m_stepTicks >= 0) {
        if (syncOn && m_stepTicks % kStepSyncEvery == 0) StepSyncPass(t);
        m_stepTicks = m_stepTicks + 1 < kStepSyncTicks ? m_stepTicks + 1 : -1;
    }
    if (m_secondTick) m_secondTick(s);
}

void CNavBarDlg::StepSyncPass(time_t now) {
    if (!m_engine || m_stepSync->running.exchange(true)) return;  // the last pass is still on its way
    CChannelManager* engine = m_engine;
    StartBackgroundThread([engine, now, sync = m_stepSync] {
        SyncDeviceTime(engine, now, &sync->stop, &sync->sent);
        sync->running.store(false);
    });
}

void CNavBarDlg::StartTimeSync(time_t now) {
    if (!m_engine) return;
    // A sync of the day before that still runs (a camera that never answers) stops after its current
    // camera; today's starts at once, and nobody waits for either.
    if (m_syncStop) m_syncStop->store(true);
    m_syncStop = std::make_shared<std::atomic<bool>>(false);
    CChannelManager* engine = m_engine;
    StartBackgroundThread([engine, now, stop = m_syncStop] { SyncDeviceTime(engine, now, stop.get()); });
}

void CNavBarDlg::OnTab(int index) {
    const int page = kTabPage[index];
    if (kTabRight[index] >= 0) {
        if (!m_rights || !m_rights->CheckUserRight(kTabRight[index])) {
            m_buttons[m_currentTab]->setChecked(true);
            return;
        }
    }
    if (m_currentTab != page) {
        // A page on its monitor leaves the main window's page, and so the current tab, as they are: its
        // next click must put it there again, after the window manager closed it (Alt+F4) too.
        if (!m_host || m_host->ShowPage(page)) m_currentTab = page;
    } else if (m_host) {
        // Panes left in full screen behind the main window: this click is the way back to them.
        m_host->LeaveFullScreen(page);
    }
    m_buttons[m_currentTab]->setChecked(true);
}

void CNavBarDlg::ShowTab(int page) {
    if (page < 0 || page >= 5) return;
    m_currentTab = page;
    m_buttons[page]->setChecked(true);
}

void CNavBarDlg::OnLoginButton() {
    if (g_CurrentUser.LoggedIn() &&
        !m_messages->ShowMessageBox(UiText("Are you sure you want to log the user?"), UiText("Check"), true))
        return;
    if (m_rights) m_rights->CheckUserRight(kRightLogin);
    if (m_currentTab != 0) {
        if (m_host) m_host->ShowPage(0);
        m_currentTab = 0;
    }
    m_buttons[0]->setChecked(true);
}

void CNavBarDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.fillRect(QRect(0, 0, width(), height() - 3), fromColorRef(g_SkinDialogColor));
    if (!m_banner.isNull()) p.drawImage(width() - m_banner.width() - 10, 31, m_banner);
}

void CNavBarDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    m_logo->setGeometry((220 - m_logoWidth) / 2, 0, m_logoWidth, 58);
    for (int i = 0; i < kDateDigits; ++i) m_digits[i]->setGeometry(w - 210 + 10 * i, 35, 10, 14);
    for (int i = 0; i < kTimeDigits; ++i) m_digits[kDateDigits + i]->setGeometry(w - 100 + 10 * i, 35, 10, 14);
    m_user->setGeometry(w - 210, 8, 200, 20);
}

void CNavBarDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QWidget::keyPressEvent(event);
}
