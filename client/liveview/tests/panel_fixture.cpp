/*
 * Gives each test its own engine over a temporary copy of the database, with fakes for the
 * network, player and microphone. Panels reach these through the context from Ctx, and their PTZ
 * commands end in the two callbacks made in SetUp, which record them instead of sending them. That
 * record is shared with the sender under m_sentLock, so tests read or empty it through Sent and
 * ClearSent, which flush the queue first.
 */
#include "client/liveview/tests/panel_fixture.h"

#include <chrono>
#include <filesystem>

#include "client/shell/controls/tests/page_test_support.h"
#include "client/shell/current_user.h"
#include "db/tests/db_fixture.h"
#include "platform/background_work.h"

void PanelTest::SetUp() {
    LoadTestSkin();
    m_dir = MakeTempDir();
    ASSERT_FALSE(m_dir.empty());
    std::filesystem::copy_file(SUITE_DB_DIR "/data.mdb", m_dir + "/data.mdb");  // the pristine one
    EngineDeps deps;
    deps.net = &m_net;
    deps.player = &m_player;
    deps.microphone = &m_mic;
    deps.databasePath = m_dir + "/data.mdb";
    m_engine = std::make_unique<CChannelManager>(deps);
    m_ptz = std::make_unique<liveview::PtzSender>(
        [this](int d, int c, int code, int parameter) {
            std::lock_guard g(m_sentLock);
            m_sent.emplace_back(d, c, code, parameter, m_gapPending);
            m_gapPending = false;
            return 0;
        },
        [this](std::chrono::milliseconds t) {
            std::lock_guard g(m_sentLock);
            // A wait of any other length clears the flag: gap, send, send is recorded as true,
            // then false.
            m_gapPending = t == liveview::kPtzGap;
        });
    for (int slot : {0, 1, 16, 17}) ASSERT_EQ(m_engine->OpenSlot(slot, nullptr), 0);
    g_CurrentUser.Set("admin", kLevelAdmin);
}

void PanelTest::TearDown() {
    // A closed window's calls may still run on their own threads: they end before the engine goes.
    EXPECT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10)));
    m_ptz.reset();
    m_engine.reset();
    g_CurrentUser.Clear();
    // Removed only after the engine is gone, because its database lies in this directory.
    RemoveTree(m_dir);
}

liveview::PanelContext PanelTest::Ctx() {
    liveview::PanelContext ctx;
    ctx.engine = m_engine.get();
    ctx.rights = &m_rights;
    ctx.messages = &m_messages;
    ctx.ptz = m_ptz.get();
    // Read at each call, so a test may change m_pane after the context is made.
    ctx.selectedPane = [this] { return m_pane; };
    return ctx;
}

std::vector<SentPtz> PanelTest::Sent() {
    // Flushed before locking: the send callback takes the same non-recursive mutex, so flushing
    // under it could deadlock.
    m_ptz->Flush();
    std::lock_guard g(m_sentLock);
    return m_sent;
}

void PanelTest::ClearSent() {
    m_ptz->Flush();
    std::lock_guard g(m_sentLock);
    m_sent.clear();
}

int PanelTest::AddDevice(const wchar_t* host, int channels, const wchar_t* name, int area) {
    auto d = std::make_unique<DEVICE_INFO>();
    CopyWide(d->HOST, host);
    CopyWide(d->USER, L"admin");
    CopyWide(d->PASS, L"secret");
    CopyWide(d->NAME, name);
    d->PORT = 37777;
    d->CHNM = channels;
    d->AREA = area;
    d->TYPE = 1;
    int slot = -1;
    // A failure marks the test failed but does not end it; slot starts at -1 for that case.
    EXPECT_EQ(m_engine->AddDevice(d.get(), &slot), 0);
    return slot;
}

void PanelTest::Process() {
    // Repeated so that events posted by handlers in one pass can run in the next.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}
