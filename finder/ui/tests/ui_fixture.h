#pragma once
// What the window tests share: a QApplication on the offscreen screen, camsim's discovery
// responders playing five cameras on 127.0.0.11-15, an env whose prompts and boxes are scripted,
// and screenshots under the test build folder.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "finder/ui/finder_env.h"
#include "finder/ui/frm_dev.h"
#include "platform/tests/free_port.h"
#include "tools/camsim/discovery/discovery_modules.h"

class QWidget;

void EnsureWidgetApp();
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 15000);
// How long `action` took on the UI thread, in milliseconds (a freeze shows here). A window must
// close within 200 ms; destroying it afterwards gets a wider bound that a loaded machine keeps, still
// far below the seconds a slow peer used to hold it.
long long MsTaken(const std::function<void()>& action);
constexpr long long kDestroyBoundMs = 1000;
// Waits for workers that windows let go (they were asked to stop) before the next test.
bool LetWorkersEnd(int timeoutMs = 10000);
// Saves a picture of the widget as <test build folder>/screenshots/finder/<name>.png.
void Screenshot(QWidget* w, const QString& name);

struct TBoxCall {
    std::string text, caption;
    unsigned flags;
};
struct TPromptCall {
    std::string user, password;  // the prefills
};
// A message box as the finder showed it.
struct TShownBox {
    QString title;
    QStringList buttons;  // their texts, as the box lays them out
    int width = 0;
    int titleNeeds = 0;  // the title's width beside the title bar's icon and buttons
};

class CamsimWorld {
  public:
    explicit CamsimWorld(int cameras = 5);
    ~CamsimWorld();
    SimCamera Camera(int i);
    void Stop();
    TFinderSettings FinderSettings() const;  // every family pointed at these cameras
    CDiscoveryResponders* Responders() { return m_responders.get(); }
    SimWorld world;

  private:
    std::unique_ptr<CDiscoveryResponders> m_responders;
    CHeldUdpPort m_g2Reply, m_j3Reply;
};

// An env with scripted answers: boxes answer `boxAnswer`, prompts take the next scripted account
// (none left: Cancel); every call is recorded.
struct ScriptedEnv {
    TFinderEnv env;
    std::vector<TBoxCall> boxes;
    std::vector<TPromptCall> prompts;
    std::deque<std::optional<TAccount>> accounts;
    std::vector<std::string> opened;  // every address handed to the browser
    bool browser = true;              // false: no browser can be started
    int boxAnswer = 1;               // IDOK
    std::optional<TDevInfo> manual;  // what the manual dialog returns (none: Cancel)
    std::vector<TAdapterInfo> adapters{{"lo-test", "", "127.0.9.1", "255.255.255.0", "127.0.0.53", ""}};
    int httpStatus = 200;
    std::function<void()> onPrompt;  // runs while the prompt is "open"
    std::string saveFile;            // what the save dialog answers ("" : Cancel)

    explicit ScriptedEnv(const TFinderSettings& s);
    // Web requests go out for real, through the proxy on 127.0.0.1:`port` (a slow server, say).
    void WebVia(uint16_t port);
    // From now on message boxes are the finder's own, shown for real: each is recorded in `boxes` and
    // `shown`, saved as the screenshot <shots>_<n> with its title drawn above it (an offscreen window
    // has no frame to show it), and answered with boxAnswer.
    void ShowRealBoxes(const std::string& shots);
    std::vector<TShownBox> shown;
};

// The row of a family and camera address in a list, -1 when none.
class CDeviceListModel;
int RowOf(CDeviceListModel* list, int family, const std::string& ip);

// Opens the main window's advanced form and waits until it lists every camera of every family.
void OpenAdvancedForm(TfrmDev* win, TfrmDevFinder** form);

// The main window shown over five cameras and a scripted env.
class DevWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<CamsimWorld> cams;
    std::unique_ptr<ScriptedEnv> script;
    std::unique_ptr<TfrmDev> win;
};
