// The finder against camsim's discovery responders on loopback: every family finds the simulated
// cameras, sets one of them, and ages the rows out once the cameras are gone.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <mutex>

#include "finder/device_list_model.h"
#include "finder/discovery_set.h"
#include "finder/g2_search.h"
#include "finder/my_search_j6.h"
#include "finder/new_search_j3.h"
#include "finder/search_g.h"
#include "finder/search_j7.h"
#include "finder/tests/discovery_world.h"
#include "finder/tests/test_app.h"
#include "tools/camsim/discovery/discovery_modules.h"

namespace {

// The set phase moves cameras 0 to 4, one through each of the five families, so this cannot drop
// below five.
constexpr int kCameras = 5;

class EndToEnd : public ::testing::Test {
  protected:
    // The order counts. The world is filled before the responders start on it, the finder's
    // settings are taken from the started responders, and the ports that the finder really got are
    // handed back to the responders last, because they exist only once the finder has been built.
    void SetUp() override {
        EnsureApp();
        world.verbose = false;
        for (int i = 0; i < kCameras; ++i) {
            SimCamera c = DiscoveryCamera(i);
            c.httpPort = 8000 + i;
            world.cameras.push_back(c);
        }
        DiscoverySimSettings sim = LoopbackDiscoverySim();
        // Both sides use GBK while the strings in this test are UTF-8, so a name that comes back
        // unchanged has been converted on the way out and again on the way in.
        sim.codePage = "GBK";
        cameras = std::make_unique<CDiscoveryResponders>(sim);
        ASSERT_TRUE(cameras->Start(&world));

        TFinderSettings s;
        s.codePage = "GBK";
        PointFinderAt(*cameras, &s);
        // Port 0 lets the system pick a free port, so a finder or another test already running on
        // this machine does not collide with this one.
        s.g2ReplyPort = 0;
        s.j3ListenPort = 0;
        list = std::make_unique<CDeviceListModel>(TListLayout::Finder);
        finder = std::make_unique<CDiscoverySet>(list.get(), s);
        cameras->SetReplyPorts(finder->G2()->ReplyPort(), finder->J3()->ListenPort());
    }

    int Rows(int family) const {
        int n = 0;
        for (int r = 0; r < list->RowCount(); ++r) n += list->Record(r)->nDevType == family;
        return n;
    }
    // Returns the model's own record, not a copy, or nullptr if no row matches both family and
    // address. The test copies the record at once before it edits anything.
    const TDevInfo* Row(int family, const std::string& ip) const {
        for (int r = 0; r < list->RowCount(); ++r)
            if (list->Record(r)->nDevType == family && list->Record(r)->szIP == ip) return list->Record(r);
        return nullptr;
    }
    // Returns a copy taken under the world's lock, so the caller compares one consistent snapshot
    // while the responders may be changing the camera.
    SimCamera Camera(int i) {
        std::lock_guard<std::mutex> lock(world.lock);
        return world.cameras[i];
    }
    // Repeats the search instead of trusting one datagram: each round searches and then gives cond
    // 300 ms. The limit of 8000 ms leaves room for about 26 rounds.
    bool FindAllAndWait(const std::function<bool()>& cond) {
        return WaitFor(
            [&] {
                finder->FindAll();
                return WaitFor(cond, 300);
            },
            8000);
    }

    // Members are destroyed in reverse order, so the finder goes before the list it points to, and
    // the responders go before the world they were started on. Keep this order.
    SimWorld world;
    std::unique_ptr<CDiscoveryResponders> cameras;
    std::unique_ptr<CDeviceListModel> list;
    std::unique_ptr<CDiscoverySet> finder;
};

}  // namespace

TEST_F(EndToEnd, FindsSetsAndAgesOutEveryFamily) {
    using namespace finder_wire;
    const int families[] = {kFamilyG, kFamilyG2, kFamilyJ3, kFamilyJ6, kFamilyJ7};
    // Each of the five families lists the same five cameras under its own device type, which makes
    // 25 rows.
    ASSERT_TRUE(FindAllAndWait([&] { return list->RowCount() == 5 * kCameras; })) << list->RowCount();
    for (int f : families) EXPECT_EQ(Rows(f), kCameras) << f;
    const TDevInfo* g = Row(kFamilyG, "127.0.0.11");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->szMac, "020000000000");
    EXPECT_EQ(g->Port, 8000);

    // Each family sets one camera: camera i through family i.
    TDevInfo oldRec = *Row(kFamilyG, "127.0.0.11"), n = oldRec;
    // Camera i starts at 127.0.0.(11 + i) and is moved to 127.0.0.(31 + i), so old and new
    // addresses do not overlap.
    n.szIP = "127.0.0.31";
    n.Port = 9100;
    n.szDnsServer = "127.0.0.1";
    EXPECT_TRUE(finder->G()->SendSetCmd("admin", "secret", n, oldRec));

    // The comma operator runs left to right, so n is copied from the record just fetched and not
    // from the previous family's.
    oldRec = *Row(kFamilyG2, "127.0.0.12"), n = oldRec;
    n.szIP = "127.0.0.32", n.Port = 9101, n.szName = "G2 \xE5\xA4\xA7\xE9\x97\xA8";
    finder->G2()->FUser = "admin";
    finder->G2()->FPwd = "secret";
    // The spy has to exist before the update starts, or an early signal would go uncounted.
    QSignalSpy g2Sent(finder->G2(), &TG2Search::SetRequestSent);
    EXPECT_TRUE(finder->G2()->UpdateParams(n, oldRec));

    oldRec = *Row(kFamilyJ3, "127.0.0.13"), n = oldRec;
    n.szIP = "127.0.0.33", n.Port = 9102, n.szName = "J3 \xE5\xA4\xA7\xE9\x97\xA8";
    finder->J3()->FUser = "admin";
    finder->J3()->FPwd = "secret";
    EXPECT_TRUE(finder->J3()->SetJ3Params(n, oldRec));

    oldRec = *Row(kFamilyJ6, "127.0.0.14"), n = oldRec;
    n.szIP = "127.0.0.34", n.Port = 9103, n.szName = "J6 yard";
    EXPECT_TRUE(finder->J6()->ModifyDevParams(oldRec, n));

    oldRec = *Row(kFamilyJ7, "127.0.0.15"), n = oldRec;
    n.szIP = "127.0.0.35", n.Port = 9104, n.szName = "J7 porch";
    QSignalSpy j7Result(finder->J7(), &TSearchJ7::SetIpResult);
    finder->J7()->FPwd = "wrong";
    // The call returns true even with the wrong password: it reports only that the request went
    // out. The camera's verdict comes later through SetIpResult.
    EXPECT_TRUE(finder->J7()->SetIP(n, oldRec.szIP));
    // The first result is awaited before the password changes, so result 0 belongs to the wrong
    // password and result 1 to the right one.
    ASSERT_TRUE(WaitFor([&] { return j7Result.count() == 1; }));
    EXPECT_TRUE(j7Result[0][0].toString().contains("401 Unauthorized"));
    finder->J7()->FPwd = "secret";
    EXPECT_TRUE(finder->J7()->SetIP(n, oldRec.szIP));
    ASSERT_TRUE(WaitFor([&] { return j7Result.count() == 2; }));
    EXPECT_TRUE(j7Result[1][0].toString().contains("200 OK"));

    // The signal and the change of the camera are separate events that may come in either order,
    // so both are awaited.
    ASSERT_TRUE(WaitFor([&] { return g2Sent.count() == 1 && Camera(1).ip == "127.0.0.32"; }));
    struct Want {
        int camera;
        const char* ip;
        int port;
        // Camera 0 keeps its old name because the G set datagram has no field for one.
        const char* name;
    } wants[] = {{0, "127.0.0.31", 9100, "cam 0"},
                 {1, "127.0.0.32", 9101, "G2 \xE5\xA4\xA7\xE9\x97\xA8"},
                 {2, "127.0.0.33", 9102, "J3 \xE5\xA4\xA7\xE9\x97\xA8"},
                 {3, "127.0.0.34", 9103, "J6 yard"},
                 {4, "127.0.0.35", 9104, "J7 porch"}};
    for (const Want& w : wants) {
        // The new address is the sign that the set was applied. Port and name are then compared in
        // one later snapshot.
        ASSERT_TRUE(WaitFor([&] { return Camera(w.camera).ip == w.ip; })) << w.camera;
        SimCamera c = Camera(w.camera);
        EXPECT_EQ(c.httpPort, w.port) << w.camera;
        EXPECT_EQ(c.name, w.name) << w.camera;
    }
    // The rows follow the new settings.
    ASSERT_TRUE(FindAllAndWait([&] { return Row(kFamilyJ3, "127.0.0.35") != nullptr; }));
    // Camera 2 was renamed through J3, yet its G2 row shows the new name too, since the responders
    // of both families answer from the same world.
    EXPECT_EQ(Row(kFamilyG2, "127.0.0.33")->szName, "J3 \xE5\xA4\xA7\xE9\x97\xA8");

    // Without cameras every row runs out of life within ten ticks (answers still in flight only
    // refresh it once more).
    cameras->Stop();
    // Counting ticks keeps the wait going for at least ten of them, even if the list is already
    // empty sooner.
    int ticks = 0;
    EXPECT_TRUE(WaitFor([&] {
        finder->Tick();
        return ++ticks >= 10 && list->RowCount() == 0;
    }));
}
