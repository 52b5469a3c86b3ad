/*
 * Builds the main window, moves its pages between the window and secondary monitors, and takes it
 * all down again. The constructor wires the callbacks; Init then reads the settings, passes the
 * login check and creates the pages, so it has to run before a page can be shown. Page switches go
 * through m_switcher, which calls back into MovePageToMonitor for pages that can leave the window.
 * A close event or OnCancel leads to ExitSequence and, past its questions, to EndWithoutAsking.
 * m_ended marks a finished window and stops a second pass.
 */
#include "client/shell/main_dlg.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>

#include "client/engine/channel_manager.h"
#include "client/shell/controls/about_dlg.h"
#include "client/shell/controls/message_box.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/current_user.h"
#include "client/shell/login_dlg.h"
#include "client/shell/recorder_option.h"
#include "client/shell/splash_wnd.h"
#include "client/shell/ui_text.h"
#include "client/store/store_types.h"
#include "platform/app_folder.h"
#include "platform/clock.h"
#include "platform/text_convert.h"

CMainDlg* g_MainDlg = nullptr;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

bool CMessages::ShowMessageBox(const std::string& text, const std::string& caption, bool withCancel) {
    return ::ShowMessageBox(Q(text), Q(caption), withCancel, m_parent);
}

int GetMonitorCount() {
    return static_cast<int>(QGuiApplication::screens().size());
}

// The switcher keeps references to m_pages and m_monitorTable, so whatever this window writes into
// them counts at the next switch without a further call. Both must therefore be updated in place.
CMainDlg::CMainDlg(MainDlgDeps deps)
    : CSkinDialog(nullptr),
      m_deps(std::move(deps)),
      m_ownMessages(m_deps.messages ? nullptr : new CMessages(this)),
      m_messages(m_deps.messages ? m_deps.messages : m_ownMessages.get()),
      m_rights(m_deps.engine, nullptr, [this] { OnUserChanged(); }),
      m_switcher(m_pages, m_monitorTable, [this](int slot) { return MovePageToMonitor(slot); }) {
    setObjectName("102");
    if (!m_deps.login)
        m_ownLogin = std::make_unique<CLoginPrompt>(this, m_deps.engine, m_messages, [this] { OnUserChanged(); });
    m_login = m_deps.login ? m_deps.login : m_ownLogin.get();
    // Built again because the initialiser list ran before m_login was known; the first object had
    // no login prompt to ask with.
    m_rights = CRightsCheck(m_deps.engine, m_login, [this] { OnUserChanged(); });
    m_helpButton = new CSkinButton(this);
    m_helpButton->setObjectName("4");
    m_helpButton->setToolTip(Q(TranslateText("Help")));
    m_trayButton = new CSkinButton(this);
    m_trayButton->setObjectName("3");
    m_trayButton->setToolTip(Q(TranslateText("Minimize to tray")));
    // A click on these buttons leaves the keyboard focus with the page that had it.
    for (CSkinButton* b : {m_helpButton, m_trayButton}) b->setFocusPolicy(Qt::NoFocus);
    connect(m_helpButton, &QAbstractButton::clicked, this, [this] { OnHelp(); });
    connect(m_trayButton, &QAbstractButton::clicked, this, [this] { OnMinimizeToTray(); });
    m_title = new QLabel(this);
    m_title->setObjectName("1286");
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    g_MainDlg = this;
}

CMainDlg::~CMainDlg() {
    // Pages hold a pointer to this window from their PageContext, so they go while it is still a
    // complete CMainDlg. Left to Qt, docked pages would be deleted only in the base destructor,
    // and a page on a monitor, having no parent, not at all.
    DeletePages();
    if (g_MainDlg == this) g_MainDlg = nullptr;
}

QRect CMainDlg::ScreenRect() const {
    return m_deps.screen ? m_deps.screen() : QGuiApplication::primaryScreen()->geometry();
}

bool CMainDlg::Init() {
    InitSkin(kSkinDefaultColor, false);
    QImage logo(Q(AppFile("logo.bmp")), "BMP");
    if (!logo.isNull()) setWindowIcon(QPixmap::fromImage(logo.copy(10, 9, 40, 40)));
    const std::string config = AppFile("Config.ini");
    m_helpPath = ResolveHelpFile(config, g_AppFolder);
    ReadRecorderServerOption(config, &g_RecorderServerOption);
    const QString caption = Q(TranslateText("Vistrel Client"));
    setWindowTitle(caption);
    m_monitorTable = {};
    const QRect screen = ScreenRect();
    // A width of 1024 passes and 1023 ends the window here, before the bar or a page exists.
    if (screen.width() < 1024) {
        m_messages->ShowMessageBox(UiText("Resolution not less than 1024*768"), "", false);
        End();
        return false;
    }
    setGeometry(screen);
    if (g_RecorderServerOption.autostart == 1 && m_deps.startHost) m_deps.startHost();
    g_CurrentTime.Refresh();
    // The bar is created ahead of the login below so that OnUserChanged can already put the new
    // user into it.
    m_navBar = new CNavBarDlg(this, this, this, m_messages, m_deps.engine);
    m_navBar->setGeometry(2, 25, screen.width() - 4, 62);
    m_navBar->show();
    if (g_SystemSettings.AUTOMATIC == 0 && !CheckUserRight(kRightLogin)) {
        // Set to null after the delete, because DeletePages deletes the bar again from the
        // destructor.
        delete m_navBar;
        m_navBar = nullptr;
        End();
        return false;
    }
    m_monitorCount = GetMonitorCount();
    PageContext context{this, m_deps.engine, this, m_messages, [this] { OnUserChanged(); }};
    const PageFactory& factory = m_deps.pages ? m_deps.pages : PageFactory(MakeStubPage);
    for (int page = 0; page < kPageCount; ++page) {
        // Both arrays refer to the same object, once as a widget and once as the interface the
        // switcher uses. A factory may return null, which is why later code tests each entry
        // before using it.
        m_pageWidgets[page] = factory(page, context);
        m_pages[page] = m_pageWidgets[page];
        if (m_pageWidgets[page]) m_pageWidgets[page]->setVisible(page == kPageLiveView);
    }
    m_trayButton->SetBitmap(g_SkinBitmaps[3], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition);
    m_helpButton->SetBitmap(g_SkinBitmaps[22], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition);
    LayoutPages(screen.width(), screen.height());
    m_title->setText(caption + "-" + g_AppVersion);
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, fromColorRef(g_SkinTextColor));
    m_title->setPalette(pal);
    m_title->setGeometry(12, 4, screen.width() / 2, 18);
    // Needs the pages created above. SCREEN[monitor] names a page slot, not a monitor; the plan
    // looks up the monitor again from the slot, and a slot outside 1 to 3 moves nothing.
    for (int monitor = 0; monitor < 3; ++monitor)
        if (g_SystemSettings.SCREEN[monitor] != 0) MovePageToMonitor(g_SystemSettings.SCREEN[monitor]);
    if (m_deps.engine)
        m_deps.engine->AddLog(1, 1, Utf8ToWide(UiText("Enter Systerm")), Utf8ToWide(UiText("Systerm")), L"", L"");
    // Comes after the moves, so the switch finds the table filled and leaves pages on other
    // monitors as they are.
    ShowPage(kPageLiveView);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(windowIcon(), this);
        m_tray->setToolTip(caption.left(63));
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a plain click on the icon restores the window; the other activation reasons are
            // ignored. The geometry is set again because the window has to fill the screen.
            if (reason != QSystemTrayIcon::Trigger) return;
            showNormal();
            setGeometry(ScreenRect());
            raise();
            activateWindow();
        });
        m_tray->show();
    }
    return true;
}

void CMainDlg::LayoutPages(int width, int height) {
    for (int page = 0; page < kPageCount; ++page) {
        CMainPageWidget* w = m_pageWidgets[page];
        // A page on a secondary monitor has no parent and keeps that monitor's geometry.
        if (!w || w->parentWidget() != this) continue;
        // The navigation bar ends at y = 25 + 62 = 87, where the pages begin. On a 1920 x 1080
        // screen a page is 1916 x 991 and leaves a border of 2 pixels at the left, right and
        // bottom.
        w->setGeometry(2, 87, width - 4, height - 89);
        w->lower();
    }
    m_trayButton->setGeometry(width - 70, 2, 30, 18);
    m_helpButton->setGeometry(width - 100, 2, 30, 18);
}

// Tells whether the page is in the main window: false means it is on a secondary monitor. The
// table is read after the switch, because the switch itself may move the page.
bool CMainDlg::ShowPage(int page) {
    m_switcher.ShowPage(page);
    const int slot = MonitorSlotOfPage(page);
    return slot == 0 || m_monitorTable[slot] == 0;
}

void CMainDlg::LeaveFullScreen(int page) {
    if (page >= 0 && page < kPageCount && m_pages[page]) m_pages[page]->LeaveFullScreen();
}

int CMainDlg::GetMonitorRect(int index, QRect* rect) const {
    const auto screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size() || !rect) return -1;
    *rect = screens[index]->geometry();
    return 0;
}

// Carries out the plan of PlanMonitorMove in a fixed order: redock, move, then update the table.
// One slot can be in both steps. If playback sits on monitor 2 and the setting now names monitor
// 1, it is docked first and then placed on monitor 1. The result tells the switcher whether the
// page is on a monitor, in which case the main window keeps the page it shows.
bool CMainDlg::MovePageToMonitor(int slot) {
    const auto screens = QGuiApplication::screens();
    std::vector<MonitorRect> rects;
    int primary = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect g = screens[i]->geometry();
        rects.push_back({g.x(), g.y(), g.width(), g.height()});
        if (screens[i] == QGuiApplication::primaryScreen()) primary = i;
    }
    const auto secondary = SecondaryMonitors(rects, primary);
    const std::array<int, 3> digits = {g_SystemSettings.SCREEN[0], g_SystemSettings.SCREEN[1],
                                       g_SystemSettings.SCREEN[2]};
    const int page = PageOfMonitorSlot(slot);
    const bool exists = page >= 0 && m_pageWidgets[page];
    const MonitorMove move = PlanMonitorMove(slot, m_monitorTable, digits, static_cast<int>(secondary.size()), exists);
    for (int s : move.redock) DockPage(s);
    if (move.moveSlot) {
        CMainPageWidget* w = m_pageWidgets[page];
        m_savedPlacement[slot] = w->geometry();
        // Monitors are numbered from 1, the vector from 0. The plan only names monitors up to the
        // count it was given, so the index is in range.
        const MonitorRect& r = secondary[move.monitor - 1];
        // Changing the parent hides a widget, hence the show() below. The event filter lets this
        // window catch a close of the page while it stands alone.
        w->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        w->installEventFilter(this);
        w->setGeometry(r.x, r.y, r.width, r.height);
        w->show();
        // Shown there without a switch, it is started as a switch starts the page it shows (else the
        // playback page would list no devices and could not stop what it plays).
        m_switcher.StartPage(page);
    }
    ApplyMonitorMove(move, m_monitorTable);
    return move.onMonitor;
}

// Leaves m_monitorTable to the caller, which must set the slot to 0 afterwards. The slot has to be
// 1 to 3, since the page number is used as an index without a test. The page stays hidden until a
// switch shows it.
void CMainDlg::DockPage(int slot) {
    const int page = PageOfMonitorSlot(slot);
    CMainPageWidget* w = m_pageWidgets[page];
    if (!w) return;
    const QRect screen = ScreenRect();
    // Hidden in the main window it must not go on playing (with sound) or filling a screen.
    m_switcher.StopPage(page);
    w->hide();
    w->setParent(this, Qt::Widget);
    w->setGeometry(2, 87, screen.width() - 4, screen.height() - 89);
    w->lower();
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
    // A page on a secondary monitor closed by the window manager (Alt+F4) would stay hidden and still
    // count as shown there, so its tab could never bring it back: it returns into the main window
    // instead, and its tab puts it on its monitor again.
    if (event->type() == QEvent::Close) {
        for (int slot = 1; slot <= 3; ++slot) {
            // A docked page may still carry the filter from an earlier move, so slots marked 0 are
            // passed over and their events go on to the base class.
            if (m_monitorTable[slot] == 0 || watched != m_pageWidgets[PageOfMonitorSlot(slot)]) continue;
            event->ignore();
            DockPage(slot);
            m_monitorTable[slot] = 0;
            // Returning true keeps the event from the page, which therefore never sees this close.
            return true;
        }
    }
    return CSkinDialog::eventFilter(watched, event);
}

bool CMainDlg::CheckUserRight(int right) {
    return m_rights.CheckUserRight(right);
}

void CMainDlg::OnUserChanged() {
    // Only the bar follows the user. The page stays: a login that a rights check asked for returns to the
    // handler that asked, and the bar's login/logout button shows the live view itself.
    if (m_navBar) m_navBar->SetLoginUser(Q(g_CurrentUser.Name()), g_CurrentUser.Level());
}

void CMainDlg::OnCancel() {
    ExitSequence();
}

// Asks for confirmation, then a login, then the administrator level; a refusal at any step leaves
// the client running. A login made on the way is not undone when the level turns out too low.
void CMainDlg::ExitSequence() {
    if (m_ended) return;
    std::string question = UiText("Are you sure you want to exit system?");
    const std::vector<std::string> writes = m_deps.networkWritesOut ? m_deps.networkWritesOut() : std::vector<std::string>();
    if (!writes.empty()) {
        // Cancel waits for the answer; an exit now leaves the camera to be looked for at the next start.
        question += "\n\n" + TranslateText("The network settings of these cameras are still being written "
                                            "(Cancel waits for their answer; after an exit now the next start "
                                            "looks for them):");
        for (const std::string& camera : writes) question += "\n" + camera;
    }
    if (!m_messages->ShowMessageBox(question, UiText("Check"), true)) return;
    if (!m_login || !m_login->RunLogin(true)) return;
    // Read after the prompt has returned, so the level is that of the user logged in by then, not
    // of the one who chose to exit.
    if (g_CurrentUser.Level() != kLevelAdmin) {
        m_messages->ShowMessageBox(UiText("Permission is not enough, not working!"), "", false);
        return;
    }
    EndWithoutAsking();
}

// The order matters: the log entry is written while the user name is still there, End marks the
// window before the pages go, and the host gets "CLOSE" once the pages and the bar are deleted.
void CMainDlg::EndWithoutAsking(bool showSplash) {
    if (m_ended) return;
    CWzdSplash splash;
    if (showSplash) splash.Create(Q(TranslateText("Exiting, please wait...")));
    if (m_tray) {
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
    }
    if (m_deps.engine)
        m_deps.engine->AddLog(1, 1, Utf8ToWide(UiText("Exit Systerm")), Utf8ToWide(UiText("Systerm")),
                              Utf8ToWide(g_CurrentUser.Name()), L"");
    End();
    DeletePages();
    splash.hide();
    if (m_deps.sendHostCommand) m_deps.sendHostCommand("CLOSE", 0);
}

void CMainDlg::End() {
    // Set before done(), so that a close event arriving from here on is accepted and does not
    // start the exit questions again.
    m_ended = true;
    done(QDialog::Rejected);
}

void CMainDlg::DeletePages() {
    for (int page = 0; page < kPageCount; ++page) {
        // The interface pointer is cleared before its widget is deleted, so the switcher cannot
        // reach a dead page. A second call finds only nulls and does nothing, as when the
        // destructor follows EndWithoutAsking.
        m_pages[page] = nullptr;
        delete m_pageWidgets[page];
        m_pageWidgets[page] = nullptr;
    }
    // The bar joins its time sync, which reads the engine, before the engine can go.
    delete m_navBar;
    m_navBar = nullptr;
}

void CMainDlg::OnHelp() {
    if (!m_helpPath.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(Q(m_helpPath)));
}

void CMainDlg::OnMinimizeToTray() {
    // Without a tray (always so offscreen) the window could not come back from hiding: minimise instead.
    if (m_tray && QSystemTrayIcon::isSystemTrayAvailable()) hide();
    else showMinimized();
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    // A QDialog would close on Escape and press its default button on Enter; the main window must
    // do neither.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    CSkinDialog::keyPressEvent(event);
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    if (m_ended) {
        event->accept();
        return;
    }
    // Refused first, as the questions may be answered with no. If the exit goes through, End
    // closes the window by itself.
    event->ignore();
    ExitSequence();
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (event->pos().y() >= kCaptionHeight) return;
    QMenu menu(this);
    QAction* about = menu.addAction(Q(TranslateText("About")) + " Vistrel...");
    // exec returns null when the menu is dismissed, which does not equal the action, so nothing
    // opens.
    if (menu.exec(event->globalPos()) == about) CAboutDlg(this, g_AppVersion).exec();
}
