/*
 * Runs the finder's windows in a test process without real cameras, dialogs or a browser.
 * CamsimWorld starts discovery responders on loopback and hands out settings that point the finder
 * at them; ScriptedEnv takes those settings and replaces the window's prompts, boxes and web
 * requests with functions that record calls and give scripted answers. DevWindowTest joins the two
 * around a shown main window. The waiting helpers keep the event loop turning, because the windows
 * get their results through it.
 */
#include "finder/ui/tests/ui_fixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "finder/device_list_model.h"
#include "finder/http_get.h"
#include "finder/msg_box.h"
#include "finder/tests/discovery_world.h"
#include "finder/ui/frm_dev_finder.h"
#include "finder/ui/net_tasks.h"
#include "finder/ui/qt_translations.h"
#include "finder/ui/widget_text.h"
#include "platform/app_folder.h"
#include "platform/tests/free_port.h"

// Font configuration keeps caches for the life of the process; they are not this program's leaks.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by its plain C name and reads one pattern per line.
    return "leak:libfontconfig\n";
}

void EnsureWidgetApp() {
    if (QCoreApplication::instance()) return;
    // QApplication keeps references to argc and argv as long as it lives, so they must be static.
    // The application itself is never deleted and serves every test in the process.
    static int argc = 1;
    static char name[] = "finder_ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    g_AppFolder = SUITE_APP_DIR;
}

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        // The condition gets one last look after the deadline, in case the final round of events
        // fulfilled it.
        if (deadline.hasExpired()) return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so without the pause this loop
        // would spin.
        QThread::msleep(3);
    }
    return true;
}

namespace {
void SavePicture(const QPixmap& picture, const QString& name) {
    QString dir = QCoreApplication::applicationDirPath() + "/screenshots/finder";
    QDir().mkpath(dir);
    picture.save(dir + "/" + name + ".png", "PNG");
}
}  // namespace

void Screenshot(QWidget* w, const QString& name) {
    // Pending layout and paint events run first, so the picture shows the current state.
    QCoreApplication::processEvents();
    SavePicture(w->grab(), name);
}

CamsimWorld::CamsimWorld(int cameras) {
    world.verbose = false;
    for (int i = 0; i < cameras; ++i) {
        // The list is filled before the responders start, while nothing else can reach the world;
        // later reads go through Camera and its lock.
        SimCamera c = DiscoveryCamera(i);
        c.port = 8000 + i;  // nothing listens: the window tests fake HTTP
        world.cameras.push_back(c);
    }
    m_responders = std::make_unique<CDiscoveryResponders>(LoopbackDiscoverySim());
    m_responders->Start(&world);
    // Held for the world's life: the finder binds its reply ports shared, window after window.
    m_responders->SetReplyPorts(m_g2Reply.Port(), m_j3Reply.Port());
}

void ScriptedEnv::WebVia(uint16_t port) {
    // The lambda outlives this call, so it holds the finished proxy text by value.
    const std::string proxy = "127.0.0.1:" + std::to_string(port);
    env.httpGet = [proxy](const THttpRequest& rq) {
        THttpRequest viaProxy = rq;
        viaProxy.proxy = proxy;
        return HttpGet(viaProxy);
    };
}

namespace {

// The box with a strip above it holding its window title, as a title bar would.
void ScreenshotWithTitle(QMessageBox* box, const QString& name) {
    QPixmap body = box->grab();
    const int strip = 22;
    QPixmap shot(body.width(), body.height() + strip);
    shot.fill(QColor(200, 210, 230));
    QPainter p(&shot);
    QFont f = box->font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(24, 0, body.width() - 24, strip), Qt::AlignVCenter | Qt::AlignLeft, box->windowTitle());
    p.drawPixmap(0, strip, body);
    // The painter must let go of the pixmap before it is saved.
    p.end();
    SavePicture(shot, name);
}

QMessageBox::StandardButton ButtonOf(int code) {
    switch (code) {
        case IDYES:
            return QMessageBox::Yes;
        case IDNO:
            return QMessageBox::No;
        case IDCANCEL:
            return QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

// Records, saves and answers the box once it is up (it runs in the box's own event loop).
void AnswerShownBox(ScriptedEnv* script, const QString& name, int tries) {
    // The timer can fire before the box is up, so it tries again every 10 ms; 500 tries give about
    // five seconds.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
        if (tries > 0) QTimer::singleShot(10, [=] { AnswerShownBox(script, name, tries - 1); });
        return;
    }
    TShownBox b;
    b.title = box->windowTitle();
    for (QAbstractButton* button : box->buttons()) b.buttons << button->text();
    b.width = box->width();
    b.titleNeeds = TitleWidth(box, b.title) + kTitleBarRoom;
    script->shown.push_back(b);
    ScreenshotWithTitle(box, name);
    QAbstractButton* pick = box->button(ButtonOf(script->boxAnswer));
    // If the box lacks the scripted button, its first one is clicked, because an unanswered box
    // would block the test in its event loop.
    if (!pick && !box->buttons().isEmpty()) pick = box->buttons().first();
    if (pick) pick->click();
}

}  // namespace

void ScriptedEnv::ShowRealBoxes(const std::string& shots) {
    env.msgBox = [this, shots](QWidget* owner, const std::string& text, const std::string& caption,
                               unsigned flags) {
        boxes.push_back({text, caption, flags});
        const QString name = QString::fromStdString(shots + "_" + std::to_string(boxes.size()));
        // The timer has to be set before FinderMsgBox, which returns only once the box is
        // answered. The picture's number counts every recorded box, so after two scripted ones the
        // first real box is saved as _3.
        QTimer::singleShot(0, [this, name] { AnswerShownBox(this, name, 500); });
        return FinderMsgBox(owner, text, caption, flags, env.lang);
    };
}

CamsimWorld::~CamsimWorld() {
    Stop();
}

void CamsimWorld::Stop() {
    if (m_responders) m_responders->Stop();
}

SimCamera CamsimWorld::Camera(int i) {
    // The responders share this world, so the camera is copied out under the lock.
    std::lock_guard<std::mutex> lock(world.lock);
    return world.cameras[i];
}

TFinderSettings CamsimWorld::FinderSettings() const {
    TFinderSettings s;
    // The shared setup comes first and the lines below adjust it. The two reply ports must be
    // those given to SetReplyPorts, or the answers would go where the finder doesn't listen.
    PointFinderAt(*m_responders, &s);
    s.g2ReplyPort = m_g2Reply.Port();
    s.j3ListenPort = m_j3Reply.Port();
    s.setAnswerSeconds = 2;
    s.ddnsPort = 1;
    s.ddnsProxy = "127.0.0.1:1";  // nothing listens: DDNS checks fail at once, and no name is looked up
    s.ddnsTimeoutMs = 500;
    s.reachTimeoutMs = 500;
    s.outerTimeoutMs = 500;
    return s;
}

// The functions capture this and read the fields when called, so a test can change an answer at
// any time, but the object must stay where it was built.
ScriptedEnv::ScriptedEnv(const TFinderSettings& s) {
    env.settings = s;
    // The process number keeps test binaries running side by side from sharing one settings file.
    env.registryPath =
        QDir::tempPath() + "/finder_ui_tests_" + QString::number(QCoreApplication::applicationPid()) + ".ini";
    env.adapters = [this](std::vector<TAdapterInfo>* out) {
        *out = adapters;
        return true;
    };
    env.httpGet = [this](const THttpRequest&) {
        THttpResult r;
        // Status 0 stands for a refused connection.
        r.outcome = httpStatus ? THttpOutcome::Answered : THttpOutcome::Refused;
        r.status = httpStatus;
        return r;
    };
    env.msgBox = [this](QWidget*, const std::string& text, const std::string& caption, unsigned flags) {
        boxes.push_back({text, caption, flags});
        return boxAnswer;
    };
    env.askAccount = [this](QWidget*, const std::string& user, const std::string& pwd, TAccount* out) {
        prompts.push_back({user, pwd});
        // Runs before the queue is read, so the hook can still add the account for this very
        // prompt.
        if (onPrompt) onPrompt();
        // An empty queue and an empty entry both mean Cancel, but the entry is used up: with an
        // empty entry and then admin, the first prompt is cancelled and the second gets admin.
        if (accounts.empty() || !accounts.front()) {
            if (!accounts.empty()) accounts.pop_front();
            return false;
        }
        *out = *accounts.front();
        accounts.pop_front();
        return true;
    };
    // The copy captures the same object, so both prompts take from one queue.
    env.askAuthority = env.askAccount;  // the same script for both prompts
    env.askSaveFile = [this](QWidget*, const std::string&) { return saveFile; };
    env.askManualAddress = [this](QWidget*, const TDevInfo&, TDevInfo* edited) {
        if (!manual) return false;
        *edited = *manual;
        return true;
    };
    env.showDnsSet = [](QWidget*, const TDevInfo&, const std::string&, const std::string&) {};
    env.openUrl = [this](const QUrl& u) {
        opened.push_back(u.toString().toStdString());
        return browser;
    };
}

int RowOf(CDeviceListModel* list, int family, const std::string& ip) {
    for (int r = 0; r < list->RowCount(); ++r) {
        const TDevInfo* rec = list->Record(r);
        if (rec && rec->nDevType == family && rec->szIP == ip) return r;
    }
    return -1;
}

long long MsTaken(const std::function<void()>& action) {
    QElapsedTimer t;
    t.start();
    action();
    return t.elapsed();
}

bool LetWorkersEnd(int timeoutMs) {
    return NetTaskPool().waitForDone(timeoutMs);
}

void OpenAdvancedForm(TfrmDev* win, TfrmDevFinder** form) {
    win->btnadvance->click();
    *form = win->Finder();
    ASSERT_NE(*form, nullptr);
    // Five cameras in each of five families make 25 rows. A failed ASSERT leaves only this
    // function, not the test that called it.
    ASSERT_TRUE(WaitUntil([&] { return (*form)->DeviceList()->RowCount() >= 25; }))
        << (*form)->DeviceList()->RowCount();
}

void DevWindowTest::SetUp() {
    EnsureWidgetApp();
    // The cameras must exist first, since the settings carry their ports.
    cams = std::make_unique<CamsimWorld>();
    script = std::make_unique<ScriptedEnv>(cams->FinderSettings());
    win = std::make_unique<TfrmDev>(script->env);
    win->show();
}

void DevWindowTest::TearDown() {
    UseQtTranslations(TFinderLang::ENU);  // the next test starts with the toolkit in English
    if (!win) return;
    win->close();
    win.reset();
}
