// The database a soak starts from.
#include "tools/soak/prepare.h"

#include "client/store/tests/store_fixture.h"
#include "platform/app_folder.h"

namespace {

using SoakPrepareTest = StoreTest;

// The plan records every half hour of every day, the last one (23:30 to 24:00) too, so that a run across
// midnight has no gap of its own making.
TEST_F(SoakPrepareTest, PlanRecordsEveryHalfHourOfEveryDay) {
    AddDevice(L"127.0.0.11", 37777, 1);
    AddDevice(L"127.0.0.12", 37778, 2);
    g_AppFolder = m_dir;
    PrepareOptions options;
    options.user = "viewer";
    options.password = "Viewer#1";
    ASSERT_EQ(PrepareDatabase(options), 0);
    Restart();
    EXPECT_EQ(Text("select [SUN] from RECORD limit 1"), std::string(48, 'P'));
    for (int d = 0; d < 2; ++d) {
        for (int c = 0; c < g_DeviceTable[d].CHNM; ++c) {
            const RECORD_PLAN& plan = g_DeviceTable[d].channels[c].plan;
            for (int day = 0; day < kDaysPerWeek; ++day) {
                for (int half = 0; half < 48; ++half)
                    ASSERT_TRUE(PlanRecordsAt(plan, day, half / 2, half % 2 * 30 + 15))
                        << d << " " << c << " day " << day << " half hour " << half;
            }
        }
    }
}

}  // namespace
