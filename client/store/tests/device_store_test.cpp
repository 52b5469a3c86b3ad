/*
 * Runs the store's device, channel, area and group writers against a database and checks that the
 * rows and the in-memory mirrors tell the same story. A typical test changes something through
 * m_store, counts rows with Scalar or reads one with Text, then calls Restart and looks at the
 * mirrors again, so a value that reached only memory shows. Failing writes are made with triggers
 * that abort the insert. Two tests walk g_DeviceTable on a second thread under the shared mirror
 * lock while the main thread writes. The last suite has a store without a usable database, where
 * calls must answer -1 instead of touching a null connection.
 */
#include <atomic>
#include <cwchar>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "client/store/tests/store_fixture.h"
#include "platform/text_convert.h"

namespace {

using DeviceStoreTest = StoreTest;

TEST_F(DeviceStoreTest, AddedDeviceReloadsWithChannelDefaults) {
    int slot = AddDevice(L"10.0.0.7", 65535, 4);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(Scalar("select count(*) from CHANNEL"), 4);
    EXPECT_EQ(Scalar("select count(*) from RECORD"), 4);
    Restart();
    const DEVICE_INFO& d = g_DeviceTable[0];
    EXPECT_STREQ(d.HOST, L"10.0.0.7");
    EXPECT_EQ(d.PORT, 65535);
    EXPECT_EQ(d.CHNM, 4);
    for (int c = 0; c < 4; ++c) {
        const CHANNEL_INFO& ch = d.channels[c];
        EXPECT_EQ(ch.loaded, 1);
        EXPECT_EQ(ch.STREAM, 1);
        // Packs three values into one number so that a single check covers them: SCANS 98, SCANL
        // 91 and SCANR 92 give 980000 + 9100 + 92 = 989192.
        EXPECT_EQ(ch.SCANS * 10000 + ch.SCANL * 100 + ch.SCANR, 989192);
        // The comparison as strings also checks the length: a day cut short by an early NUL fails
        // just as a wrong letter does.
        for (const auto& day : ch.plan.day) EXPECT_EQ(std::wstring(day), std::wstring(47, L'N'));
    }
    // Entries from CHNM on must stay unused; a load that ran one too far would show here first.
    EXPECT_EQ(d.channels[4].loaded, 0);
    EXPECT_EQ(d.channels[4].ID, 0);
}

TEST_F(DeviceStoreTest, DuplicateHostAndPortIsRefused) {
    AddDevice(L"cam.local", 80, 1);
    // The record carries its whole channel array with the plans inside, so the tests make it on
    // the heap rather than on the stack.
    auto dup = std::make_unique<DEVICE_INFO>(MakeDevice(L"cam.local", 80, 1));
    // 99 is a slot the call would not hand out here; finding it unchanged afterwards shows that a
    // refused add leaves the output alone.
    int slot = 99;
    EXPECT_EQ(m_store->AddDevice(dup.get(), &slot), -2);
    EXPECT_EQ(slot, 99);
    EXPECT_EQ(Scalar("select count(*) from DEVICE"), 1);
    EXPECT_EQ(AddDevice(L"cam.local", 81, 1), 1);  // another port
    EXPECT_EQ(AddDevice(L"CAM.local", 80, 1), 2);  // HOST compares with case
    // A change that would make a duplicate is refused too.
    auto change = std::make_unique<DEVICE_INFO>(g_DeviceTable[1]);
    change->PORT = 80;
    // Slot 1 holds cam.local:81, so moving it to port 80 collides with slot 0. The answer is -2,
    // the duplicate code, and not the general -1.
    EXPECT_EQ(m_store->ModifyDevice(1, change.get()), -2);
}

TEST_F(DeviceStoreTest, ModifyDeviceDropsAndAddsChannels) {
    AddDevice(L"h", 80, 8);
    GROUP_INFO group;
    CopyWide(group.NAME, L"g");
    group.SPLIT = 16;
    ASSERT_EQ(m_store->AddGroup(0, &group), 0);
    int gid = g_GroupList->next->ID;
    // The channels lie on both sides of the coming limit of 4: index 3 is the last one kept, 4 the
    // first one dropped, and 7 the last of the old eight.
    for (int c : {3, 4, 7}) {
        GROUP_MEMBER m;
        m.device = 0;
        m.channel = c;
        ASSERT_EQ(m_store->AddGroupMember(gid, &m), 0);
    }
    // Starts from a copy of the live record, so that CHNM is the only difference the store gets to
    // see.
    auto d = std::make_unique<DEVICE_INFO>(g_DeviceTable[0]);
    d->CHNM = 4;
    ASSERT_EQ(m_store->ModifyDevice(0, d.get()), 0);
    EXPECT_EQ(Scalar("select count(*) from CHANNEL"), 4);
    EXPECT_EQ(Scalar("select count(*) from RECORD"), 4);
    EXPECT_EQ(Scalar("select count(*) from SUBGROUP"), 1);  // the cascade took channels 4 and 7
    // The members were added in the order 3, 4, 7 and took places 0, 1 and 2. The database cascade
    // cannot reach the mirror, so places 1 and 2 have to be emptied in memory as well.
    EXPECT_EQ(g_GroupList->next->members[0].channel, 3);
    EXPECT_EQ(g_GroupList->next->members[1].device, -1);
    EXPECT_EQ(g_GroupList->next->members[2].device, -1);
    EXPECT_EQ(g_DeviceTable[0].channels[5].loaded, 0);

    // Copied again after the shrink, so the record matches the four channels that are left;
    // growing back to 8 must then create four new CHANNEL rows and their plans.
    d = std::make_unique<DEVICE_INFO>(g_DeviceTable[0]);
    d->CHNM = 8;
    CopyWide(d->HOST, L"other");
    const DEVICE_INFO* unchanged = d.get();  // the const form leaves the caller's record alone
    ASSERT_EQ(m_store->ModifyDevice(0, unchanged), 0);
    EXPECT_STREQ(d->HOST, L"other");
    EXPECT_EQ(Scalar("select count(*) from CHANNEL"), 8);
    EXPECT_EQ(Scalar("select count(*) from RECORD"), 8);
    // HOST changes only through UpdateDeviceAddress: memory and row keep the same one.
    EXPECT_EQ(Text("select [HOST] from DEVICE"), "h");
    EXPECT_STREQ(g_DeviceTable[0].HOST, L"h");
    EXPECT_EQ(m_store->ModifyDevice(5, unchanged), -1);  // a free slot has no device to change
    EXPECT_FALSE(IsSlotUsed(g_DeviceTable[5]));
    ASSERT_EQ(m_store->UpdateDeviceAddress(0, L"10.1.1.1", 8000), 0);
    Restart();
    EXPECT_STREQ(g_DeviceTable[0].HOST, L"10.1.1.1");
    EXPECT_EQ(g_DeviceTable[0].PORT, 8000);
    // Channel 7 was dropped and added again; that it loads after the restart shows its new row is
    // complete and linked to the device.
    EXPECT_EQ(g_DeviceTable[0].channels[7].loaded, 1);
}

// The scheduler names a recording's folder from HOST and PORT, read under the mirror lock held shared;
// an address change writes them only under that lock. Under the tsan preset a write outside it is
// reported, and the reader could see one address's HOST with the other's PORT.
TEST_F(DeviceStoreTest, AnAddressChangeWritesHostAndPortOnlyUnderTheMirrorLock) {
    AddDevice(L"10.0.0.1", 81, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> walks{0}, torn{0};
    std::thread scheduler([&] {
        // Relaxed: these flags must not order the reader after a write; only the lock may.
        while (!stop.load(std::memory_order_relaxed)) {
            {
                std::shared_lock lock(MirrorLock());
                const DEVICE_INFO& d = g_DeviceTable[0];
                const bool first = std::wcscmp(d.HOST, L"10.0.0.1") == 0 && d.PORT == 81;
                const bool second = std::wcscmp(d.HOST, L"10.0.0.22") == 0 && d.PORT == 8022;
                if (!first && !second) torn.fetch_add(1, std::memory_order_relaxed);
            }
            // Counted after the lock is released, so a higher count stands for a finished walk.
            walks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // Spins until the reader has finished `count` walks. It yields instead of taking a lock, which
    // would bring in an ordering of its own between the threads.
    auto walksPast = [&](int count) {
        while (walks.load(std::memory_order_relaxed) < count) std::this_thread::yield();
    };
    for (int i = 0; i < 20; ++i) {
        // Waiting for one more walk before each write keeps the reader active between the changes;
        // without it all 20 writes could be over before its first walk.
        walksPast(walks.load(std::memory_order_relaxed) + 1);
        EXPECT_EQ(i % 2 ? m_store->UpdateDeviceAddress(0, L"10.0.0.1", 81)
                        : m_store->UpdateDeviceAddress(0, L"10.0.0.22", 8022),
                  0);
    }
    // Two walks, not one: the walk under way when the count is read may have begun before the last
    // write, while the one after it began later.
    walksPast(walks.load(std::memory_order_relaxed) + 2);
    stop = true;
    scheduler.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_STREQ(g_DeviceTable[0].HOST, L"10.0.0.1");
    EXPECT_EQ(g_DeviceTable[0].PORT, 81);
}

// A new device goes into its slot while other threads walk the table under the mirror lock held shared
// (the connect workers reading a channel's row, the record scheduler, the write follow): they see the
// slot free or the device whole. Under the tsan preset a copy made outside the lock is reported.
TEST_F(DeviceStoreTest, ANewDeviceGoesIntoItsSlotOnlyUnderTheMirrorLock) {
    constexpr int kDevices = 6;
    std::atomic<bool> stop{false};
    std::atomic<int> walks{0}, torn{0};
    std::thread reader([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            {
                std::shared_lock lock(MirrorLock());
                for (int slot = 0; slot < kDevices; ++slot) {
                    const DEVICE_INFO& d = g_DeviceTable[slot];
                    // A free slot is a valid sight, as the reader may get there before the device
                    // is added.
                    if (!IsSlotUsed(d)) continue;
                    // The port is tied to the slot number, so a record in the wrong slot fails
                    // too. channels[1] is the last of the two channels; its flag and row ID show
                    // that the copy included the channels and the IDs the database gave them.
                    const bool whole = d.ID > 0 && d.CHNM == 2 && d.PORT == 8000 + slot &&
                                       d.channels[1].loaded == 1 && d.channels[1].ID > 0;
                    if (!whole) torn.fetch_add(1, std::memory_order_relaxed);
                }
            }
            walks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    auto walksPast = [&](int count) {
        while (walks.load(std::memory_order_relaxed) < count) std::this_thread::yield();
    };
    for (int slot = 0; slot < kDevices; ++slot) {
        walksPast(walks.load(std::memory_order_relaxed) + 1);
        // The host stays the same while the port differs per slot, for example 8003 for slot 3,
        // which keeps the duplicate check from refusing the device. The devices must fill the
        // slots in ascending order.
        EXPECT_EQ(AddDevice(L"10.0.0.9", 8000 + slot, 2), slot);
    }
    walksPast(walks.load(std::memory_order_relaxed) + 2);
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// IDs past the 16-bit range, and one that equals another modulo 65536, must each reach only their own rows.
TEST_F(DeviceStoreTest, LargeIdsReachOnlyTheirOwnRows) {
    auto* conn = m_store->GetDbConnection();
    // SQLite enters a table in sqlite_sequence on its first insert. Adding and deleting one device
    // first makes sure that the updates below find rows to change.
    AddDevice(L"seed", 80, 1);
    ASSERT_EQ(m_store->DeleteDevice(0), 0);
    // The sequence holds the last ID handed out, so 4464 makes the next channel 4465, and 40000
    // below makes the next two devices 40001 and 40002.
    conn->Execute("update sqlite_sequence set [seq] = 4464 where [name] = 'CHANNEL'");
    conn->Execute("update sqlite_sequence set [seq] = 40000 where [name] = 'DEVICE'");
    AddDevice(L"low", 80, 1);
    conn->Execute("update sqlite_sequence set [seq] = 70000 where [name] = 'CHANNEL'");
    AddDevice(L"high", 65535, 1);
    ASSERT_EQ(g_DeviceTable[0].channels[0].ID, 4465);
    ASSERT_EQ(g_DeviceTable[1].channels[0].ID, 70001);  // 4465 + 65536
    EXPECT_EQ(g_DeviceTable[1].ID, 40002);
    ASSERT_EQ(m_store->SaveChannelName(1, 0, L"high's"), 0);
    // 40000 does not fit a signed 16-bit value either; cut to one it would read back as -25536.
    ASSERT_EQ(m_store->SetChannelOption(1, 0, 1, 40000), 0);
    Restart();
    EXPECT_EQ(g_DeviceTable[1].ID, 40002);
    EXPECT_EQ(g_DeviceTable[1].PORT, 65535);
    EXPECT_EQ(g_DeviceTable[1].channels[0].ID, 70001);
    EXPECT_EQ(g_DeviceTable[1].channels[0].ALARMMD, 40000);
    EXPECT_STREQ(g_DeviceTable[1].channels[0].NAME, L"high's");
    // The low device must be untouched. An ID of 70001 cut to 16 bits is 4465, so the name and
    // option written to the high channel would have landed in this row.
    EXPECT_STREQ(g_DeviceTable[0].channels[0].NAME, L"");
    EXPECT_EQ(g_DeviceTable[0].channels[0].ALARMMD, 0);
    ASSERT_EQ(m_store->DeleteDevice(1), 0);
    EXPECT_EQ(Scalar("select [ID] from CHANNEL"), 4465);
    EXPECT_EQ(Scalar("select count(*) from RECORD"), 1);
}

// A device whose rows cannot all be written leaves neither rows nor a slot behind.
TEST_F(DeviceStoreTest, DeviceWhoseRowsAreRefusedIsNotKept) {
    // Refuses the plan rows only. DEVICE and CHANNEL rows can still be written, so they are what a
    // missing rollback would leave behind.
    m_store->GetDbConnection()->Execute(
        "create trigger refuse before insert on RECORD begin select raise(abort, 'refused'); end");
    auto d = std::make_unique<DEVICE_INFO>(MakeDevice(L"h", 80, 2));
    int slot = 7;
    EXPECT_EQ(m_store->AddDevice(d.get(), &slot), -1);
    EXPECT_EQ(slot, 7);
    EXPECT_FALSE(IsSlotUsed(g_DeviceTable[0]));
    // Counts are never negative, so a sum of 0 means both tables are empty.
    EXPECT_EQ(Scalar("select count(*) from DEVICE") + Scalar("select count(*) from CHANNEL"), 0);
}

TEST_F(DeviceStoreTest, ChannelWithoutPlanRowKeepsItsIndex) {
    AddDevice(L"h", 80, 3);
    int middle = g_DeviceTable[0].channels[1].ID;
    int last = g_DeviceTable[0].channels[2].ID;
    // Takes the plan from the middle channel of three. A load that skipped channels without a plan
    // would move the last one from index 2 to 1, and every index after the gap would name the
    // wrong channel.
    m_store->GetDbConnection()->Execute("delete from RECORD where [CHNID] = ?", {middle});
    Restart();
    EXPECT_EQ(g_DeviceTable[0].channels[1].ID, middle);
    EXPECT_EQ(g_DeviceTable[0].channels[2].ID, last);
    EXPECT_EQ(std::wstring(g_DeviceTable[0].channels[1].plan.day[kMonday]), std::wstring(47, L'N'));
    // Saving its plan gives it a row again.
    RECORD_PLAN plan = g_DeviceTable[0].channels[1].plan;
    plan.day[kMonday][0] = L'P';
    // There is no row to update at this point, so the save has to insert one; an update alone
    // would change nothing and the plan would be lost at the restart.
    ASSERT_EQ(m_store->SaveRecordPlan(0, 1, &plan), 0);
    Restart();
    EXPECT_EQ(g_DeviceTable[0].channels[1].plan.day[kMonday][0], L'P');
    EXPECT_EQ(g_DeviceTable[0].channels[1].plan.day[kSunday][0], L'N');
}

TEST_F(DeviceStoreTest, LoadStopsAtChnm) {
    AddDevice(L"h", 80, 3);
    // All three CHANNEL rows stay in place while the device claims two: the load must go by CHNM
    // and not by the number of rows it finds.
    m_store->GetDbConnection()->Execute("update DEVICE set [CHNM] = 2");
    Restart();
    EXPECT_EQ(g_DeviceTable[0].channels[1].loaded, 1);
    EXPECT_EQ(g_DeviceTable[0].channels[2].loaded, 0);
}

TEST_F(DeviceStoreTest, DeleteDeviceCascadesToChannelsPlansAndMembers) {
    AddDevice(L"h", 80, 3);
    // The second device shows the limits of the cascade: of five channels and five plans, its two
    // of each must remain.
    AddDevice(L"k", 80, 2);
    GROUP_INFO group;
    group.SPLIT = 4;
    ASSERT_EQ(m_store->AddGroup(0, &group), 0);
    int gid = g_GroupList->next->ID;
    for (int c = 0; c < 3; ++c) {
        GROUP_MEMBER m;
        m.device = 0;
        m.channel = c;
        ASSERT_EQ(m_store->AddGroupMember(gid, &m), 0);
    }
    ASSERT_EQ(m_store->DeleteDevice(0), 0);
    EXPECT_EQ(Scalar("select count(*) from CHANNEL"), 2);
    EXPECT_EQ(Scalar("select count(*) from RECORD"), 2);
    EXPECT_EQ(Scalar("select count(*) from SUBGROUP"), 0);
    // The group itself stays; only the places that showed the deleted device's channels become
    // empty.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(g_GroupList->next->members[p].device, -1);
    EXPECT_FALSE(IsSlotUsed(g_DeviceTable[0]));
    // The slot is already free, so deleting it a second time is refused.
    EXPECT_EQ(m_store->DeleteDevice(0), -1);
}

TEST_F(DeviceStoreTest, AreaTreeDeletionTakesSubAreasAndTheirDevices) {
    int top = 0, child = 0, grandchild = 0, other = 0;
    ASSERT_EQ(m_store->AddArea(0, L"top", &top), 0);
    ASSERT_EQ(m_store->AddArea(top, L"child", &child), 0);
    ASSERT_EQ(m_store->AddArea(child, L"grand", &grandchild), 0);
    ASSERT_EQ(m_store->AddArea(0, L"other", &other), 0);
    // Checks four IDs at once: on an empty table the areas get 1, 2, 3 and 4 in the order they
    // were added.
    EXPECT_EQ(top * 1000 + child * 100 + grandchild * 10 + other, 1234);
    AddDevice(L"a", 80, 2, top);
    AddDevice(L"b", 80, 2, grandchild);
    AddDevice(L"c", 80, 2, other);
    AddDevice(L"root", 80, 2, 0);  // a device of the root area has no AREA row to refer to
    // Takes top, child and grandchild, and with them devices a and b in slots 0 and 1. Devices c
    // and root remain, which makes two devices with two channels each, four channels and four
    // plans.
    ASSERT_EQ(m_store->DeleteArea(top), 0);
    EXPECT_EQ(Scalar("select count(*) from AREA"), 1);
    EXPECT_EQ(Scalar("select count(*) from DEVICE"), 2);
    EXPECT_EQ(Scalar("select count(*) from CHANNEL"), 4);
    EXPECT_EQ(Scalar("select count(*) from RECORD"), 4);
    EXPECT_FALSE(IsSlotUsed(g_DeviceTable[0]));
    EXPECT_FALSE(IsSlotUsed(g_DeviceTable[1]));
    EXPECT_TRUE(IsSlotUsed(g_DeviceTable[2]));
    // The root area is only a list head without a row, so it cannot be deleted.
    EXPECT_EQ(m_store->DeleteArea(0), -1);
    // The freed lowest ID is handed out again.
    int again = 0;
    ASSERT_EQ(m_store->AddArea(0, L"new", &again), 0);
    EXPECT_EQ(again, 1);
}

TEST_F(DeviceStoreTest, AreaParentCycleIsDeletedOnce) {
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(m_store->AddArea(0, L"a", &a), 0);
    ASSERT_EQ(m_store->AddArea(a, L"b", &b), 0);
    ASSERT_EQ(m_store->AddArea(b, L"c", &c), 0);
    // The parents now form a ring: a under c, c under b, b under a. A deletion that followed
    // children without noting the areas already visited would never end.
    ASSERT_EQ(m_store->ModifyArea(a, c, L"a"), 0);  // a under its own grandchild
    AddDevice(L"in-b", 80, 1, b);
    AddDevice(L"root", 80, 1, 0);
    ASSERT_EQ(m_store->DeleteArea(a), 0);
    EXPECT_EQ(Scalar("select count(*) from AREA"), 0);
    // Text reads the one remaining device: the one in area b went with the ring, while the one in
    // the root area is outside it.
    EXPECT_EQ(Text("select [HOST] from DEVICE"), "root");
    EXPECT_EQ(g_AreaList->next, nullptr);
    EXPECT_FALSE(IsSlotUsed(g_DeviceTable[0]));
}

TEST_F(DeviceStoreTest, AreaWhoseInsertFailsIsNotKept) {
    m_store->GetDbConnection()->Execute(
        "create trigger refuse before insert on AREA begin select raise(abort, 'refused'); end");
    // -7 is no ID the store would give, so finding it again shows that a failed insert does not
    // write the output.
    int id = -7;
    EXPECT_EQ(m_store->AddArea(0, L"x", &id), -1);
    EXPECT_EQ(id, -7);
    EXPECT_EQ(g_AreaList->next, nullptr);
}

TEST_F(DeviceStoreTest, AreasLoadParentsBeforeChildren) {
    auto* conn = m_store->GetDbConnection();
    // Child 2 under parent 5, which sits under 9; 3 has lost its parent.
    for (auto [id, parent] : {std::pair{2, 5}, {3, -1}, {5, 9}, {9, 0}})
        conn->Execute("insert into AREA ([ID], [NAME], [P_ID]) values (?, 'n', ?)", {id, parent});
    Restart();
    std::vector<int> order;
    for (AREA_INFO* a = g_AreaList; a; a = a->next) order.push_back(a->ID);
    // Each parent comes before its child although the IDs run the other way: 9 before 5, 5 before
    // 2. Area 3 has no parent to wait for and is kept in the list rather than dropped.
    EXPECT_EQ(order, (std::vector<int>{0, 3, 9, 5, 2}));
}

TEST_F(DeviceStoreTest, AreaParentRepairIsLoggedOnce) {
    // No area 77 exists, so this row has a parent that cannot be found.
    m_store->GetDbConnection()->Execute("insert into AREA ([ID], [NAME], [P_ID]) values (4, 'lost', 77)");
    EXPECT_EQ(m_store->ResetAreaParent(4), 0);
    EXPECT_EQ(Scalar("select [P_ID] from AREA"), -1);
    Restart();
    // The parent is already -1 by now. The call still succeeds but has nothing to repair, so the
    // log must hold one entry and not two.
    EXPECT_EQ(m_store->ResetAreaParent(4), 0);
    EXPECT_EQ(Scalar("select count(*) from LOGS where [CONTENT] = 'Repair Area'"), 1);
}

TEST_F(DeviceStoreTest, ChannelWritersUpdateRowAndRecord) {
    AddDevice(L"h", 80, 2, 3);
    AddDevice(L"k", 80, 2, 3);
    CHANNEL_INFO alarms;
    alarms.ALARMMD = 5;
    alarms.ALARMINPUT = 6;
    alarms.ALARMDISCONN = 8;
    alarms.ALARMDISKFULL = 8;
    alarms.ALARMDISKERR = 8;
    EXPECT_EQ(m_store->SaveChannelAlarms(0, 1, &alarms), 0);
    EXPECT_EQ(m_store->SaveChannelCruise(0, 1, 1, 2, 3, 4), 0);
    EXPECT_EQ(m_store->SaveChannelScan(0, 1, 7, 8, 9), 0);
    EXPECT_EQ(m_store->SaveChannelName(0, 1, L"door's"), 0);
    EXPECT_EQ(m_store->SetChannelOption(0, 0, 6, 2), 0);  // AUTOADJUST: 2 stored, 0 in memory
    EXPECT_EQ(m_store->SetChannelOption(0, 0, 4, 8), 0);
    // Two writes so far set ALARMDISKFULL to 8, one through SaveChannelAlarms and one as option 4;
    // together they must lead to exactly one call.
    EXPECT_EQ(m_store->diskFullCalls, 1);
    // 200 lies past the last channel index, 127, and makes the first argument an area ID instead
    // of a device slot. Both devices are in area 3, so this also replaces the 5 that
    // SaveChannelAlarms stored in ALARMMD.
    EXPECT_EQ(m_store->SetChannelOption(3, 200, 1, 9), 0);  // every channel of area 3
    // Here too 3 is the area: slot 3 is free, and the effect is checked on the device in slot 1.
    EXPECT_EQ(m_store->SetDeviceAlarmEnable(3, 0, 1, true), 0);
    EXPECT_EQ(m_store->SetChannelOption(5, 0, 1, 1), -1);  // free slot
    // 128 is one past the last channel index, so it tests the exact bound.
    EXPECT_EQ(m_store->SaveChannelAlarms(0, 128, &alarms), -1);
    EXPECT_EQ(Scalar("select [AUTOADJUST] from CHANNEL where [ID] = ?", {g_DeviceTable[0].channels[0].ID}),
              2);
    EXPECT_EQ(g_DeviceTable[0].channels[0].AUTOADJUST, 0);
    Restart();
    const CHANNEL_INFO& ch = g_DeviceTable[0].channels[1];
    EXPECT_EQ(ch.ALARMMD, 9);
    EXPECT_EQ(ch.ALARMINPUT, 6);
    EXPECT_EQ(ch.CRUISE[3], 4);
    EXPECT_EQ(ch.SCANR, 9);
    EXPECT_STREQ(ch.NAME, L"door's");
    EXPECT_EQ(g_DeviceTable[1].channels[1].ALARMMD, 9);
    EXPECT_EQ(g_DeviceTable[1].SETALARM, 1);
    EXPECT_EQ(g_DeviceTable[0].channels[0].ALARMDISKFULL, 8);
}

TEST_F(DeviceStoreTest, QuotedNamesSurviveEveryTable) {
    // Holds single quotes, also at the very end, double quotes and a character outside ASCII. A
    // statement with the text pasted in would break on the quotes, and a lossy conversion to or
    // from UTF-8 would change the name.
    const wchar_t* name = L"O'Brien's \"cam\" 门'";
    auto d = std::make_unique<DEVICE_INFO>(MakeDevice(L"h'x", 80, 1, 0, name));
    int slot;
    ASSERT_EQ(m_store->AddDevice(d.get(), &slot), 0);
    int area;
    ASSERT_EQ(m_store->AddArea(0, name, &area), 0);
    GROUP_INFO g;
    CopyWide(g.NAME, name);
    g.SPLIT = 1;
    ASSERT_EQ(m_store->AddGroup(0, &g), 0);
    MAP_INFO map;
    map.ID = -1;
    CopyWide(map.NAME, name);
    CopyWide(map.PATH, L"it's.bmp");
    ASSERT_EQ(m_store->AddMap(&map), 0);
    ASSERT_EQ(m_store->AddUser(name, L"pw'", 1), 0);
    ASSERT_EQ(m_store->AddLog(2, 8, name, name, name, name), 0);
    FILE_RECORD_INFO file;
    CopyWide(file.path, L"D:\\MediaRecord\\2024_03_05\\h'x-80-1\\it's.264");
    ASSERT_EQ(m_store->AddFileInfo(&file), 0);
    Restart();
    // The file is looked up by the day that appears as a folder name in its path, so the quotes
    // later in the path must not disturb the match.
    ASSERT_EQ(m_store->QueryRecordFiles(0, 0, 0, 0, L"2024_03_05"), 0);
    ASSERT_NE(g_RecordFileLists[0], nullptr);
    EXPECT_STREQ(g_RecordFileLists[0]->path, file.path);
    EXPECT_STREQ(g_DeviceTable[0].NAME, name);
    EXPECT_STREQ(g_DeviceTable[0].HOST, L"h'x");
    EXPECT_STREQ(g_AreaList->next->NAME, name);
    EXPECT_STREQ(g_GroupList->next->NAME, name);
    ASSERT_EQ(m_store->LoadMaps(), 0);
    ASSERT_EQ(g_MapList.size(), 1u);
    EXPECT_STREQ(g_MapList[0].NAME, name);
    int id = 0;
    EXPECT_EQ(m_store->CheckLogin(name, L"pw'", &id), 0);
    // The name is bound as a parameter here as well, so the row is found only if the stored text
    // equals it exactly; reading it back then tests the way to wide characters.
    EXPECT_EQ(
        Utf8ToWide(Text("select [ABOUT] from LOGS where [TYPE] = 2 and [EVENT] = 8 and [ABOUT] = ?", {name})),
        name);
}

// The file missing, or keyed with another password.
class StoreWithoutDatabase : public ::testing::TestWithParam<bool> {};

TEST_P(StoreWithoutDatabase, RunsEmptyAndRefusesWithMinusOne) {
    std::string dir = MakeTempDir();
    std::string path = dir + "/data.mdb";
    // The parameter chooses the case: false leaves the path without a file, true puts a file there
    // that opens only with another password.
    if (GetParam()) MakeForeignKeyedFile(path);
    CTestStore store;
    EXPECT_EQ(store.OpenAndLoad(path), -1);
    EXPECT_EQ(store.GetDbConnection(), nullptr);
    auto d = std::make_unique<DEVICE_INFO>();
    CopyWide(d->HOST, L"h");
    d->CHNM = 1;
    int slot = 5, id = 5, panes[16], split;
    GROUP_INFO g;
    FILE_RECORD_INFO file;
    CopyWide(file.path, L"D:\\MediaRecord\\2024_03_05\\h-80-1\\x.264");
    char marks[31];
    MAIN_FRAME_LAYOUT layout;
    std::vector<std::wstring> days;
    // The braced list makes all the calls, from left to right, before the first result is
    // compared. A failure therefore shows only the value and not which call gave it.
    for (int result : {store.LoadDevices(),
                       store.LoadAreas(),
                       store.LoadGroups(),
                       store.LoadSystemSettings(),
                       store.LoadMaps(),
                       store.AddDevice(d.get(), &slot),
                       store.DeleteDevice(0),
                       store.AddArea(0, L"a", &id),
                       store.AddGroup(0, &g),
                       store.AddUser(L"u", L"p", 0),
                       store.CheckLogin(L"u", L"p", &id),
                       store.AddLog(1, 1, L"", L"", L"", L""),
                       store.AddFileInfo(&file),
                       store.FreeRecordFileList(0),
                       store.QueryRecordFiles(0, 0, 0, 0, L"2024_03_05"),
                       store.GetRecordDays(2024, 3, marks),
                       store.PurgeOldLogs(),
                       store.DeleteFileInfoUpTo(L"2024_03_05"),
                       store.RecordedDays(&days),
                       store.DeleteFileInfoRecordedUpTo(L"2024_03_05", {}, "D"),
                       store.LoadCurrentScreen(panes, &split),
                       store.LoadMainFrameLayout(&layout),
                       store.ImportConfig(dir + "/missing.dat"),
                       store.ExportConfig(dir + "/missing.dat")})
        EXPECT_EQ(result, -1);
    // The failed AddDevice above must have left its output as it was.
    EXPECT_EQ(slot, 5);
    // Freeing and closing need no database and so succeed even here, which lets a caller shut down
    // the same way after a failed open.
    EXPECT_EQ(store.FreeAreas(), 0);
    EXPECT_EQ(store.CloseDatabase(), 0);
    EXPECT_EQ(g_SystemSettings.RECLEN, 0);
    for (const DEVICE_INFO& device : g_DeviceTable) EXPECT_FALSE(IsSlotUsed(device));
    // Comes after CloseDatabase, so the store is done with the folder before it is removed.
    RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(MissingOrForeignKey, StoreWithoutDatabase, ::testing::Bool());

}  // namespace
