/*
 * Tests the record settings rules on plain structs, with no window or database. Stored settings
 * become combo indices through CombosFromSettings, pass CheckRecordCombos, and go back through
 * ApplyRecordCombos, which also reports which notices are due. The drive rule and the plan saving
 * take callbacks, so the tests count the resets and fail a chosen write. Pending plans follow a
 * fixed path: Refresh loads them from the device table, Copy changes them in memory, and Save
 * hands over the ones that differ from the table.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/settings/record_settings.h"

namespace {

// Each value set here has an entry in its combo, so a test that starts from these settings passes
// the checks until it spoils a field itself.
SYSTEM_SETTINGS Defaults() {
    SYSTEM_SETTINGS s{};
    s.RECLEN = 5, s.ALARMLEN = 5, s.ROTALEN = 10, s.PREREC = 5, s.DISKREMAIN = 1, s.SHOWMODE = 1;
    return s;
}

// A combo index is the value minus one: RECLEN 12 shows at index 11 and saves as 12. The two
// fields treat a value outside the list differently. RECLEN 45 falls back to index 5 and is saved
// as 6, while DISKREMAIN 11 shows no selection (-1) and stays 11.
TEST(RecordCombos, StoredValuesAndSaveRoundTrip) {
    struct Case {
        const char* what;
        int reclen, diskremain, rectype;
        int shownReclen, shownDisk;
        int savedReclen, savedDisk, savedRectype;
    } cases[] = {
        {"in range", 12, 3, 0, 11, 2, 12, 3, 0},
        {"RECLEN 45 shows 6 Min", 45, 1, 1, 5, 0, 6, 1, 1},
        {"RECLEN 0 shows 6 Min", 0, 10, 0, 5, 9, 6, 10, 0},
        {"DISKREMAIN 0 kept", 5, 0, 0, 4, -1, 5, 0, 0},
        {"DISKREMAIN 11 kept", 5, 11, 0, 4, -1, 5, 11, 0},
        {"RECTYPE 2 keeps the selection and the value", 5, 1, 2, 4, 0, 5, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SYSTEM_SETTINGS s = Defaults();
        s.RECLEN = c.reclen, s.DISKREMAIN = c.diskremain, s.RECTYPE = c.rectype;
        const RecordCombos combos = CombosFromSettings(s);
        EXPECT_EQ(combos.reclen, c.shownReclen);
        EXPECT_EQ(combos.diskremain, c.shownDisk);
        EXPECT_EQ(combos.rectype, c.rectype == 2 ? 1 : c.rectype);  // "264" stays selected as created
        // An empty free-space combo must pass the check, or a stored DISKREMAIN of 0 or 11 would
        // block every save.
        ASSERT_EQ(CheckRecordCombos(combos).label, nullptr);
        ApplyRecordCombos(combos, {}, &s);
        EXPECT_EQ(s.RECLEN, c.savedReclen);
        EXPECT_EQ(s.DISKREMAIN, c.savedDisk);
    }
    // RECTYPE 2 as read: the page's initial "264" (entry 1) is what Save stores.
    SYSTEM_SETTINGS s = Defaults();
    s.RECTYPE = 2;
    RecordCombos c = CombosFromSettings(s);
    ApplyRecordCombos(c, {}, &s);
    EXPECT_EQ(s.RECTYPE, 1);
}

// Rows with two bad fields fix the order of the checks: with both record and alarm length missing,
// the record length is named. A pre-record index of -1 passes, but 15 is refused.
TEST(RecordCombos, ChecksInOrderAndNotices) {
    RecordCombos ok = CombosFromSettings(Defaults());
    struct Case {
        const char* what;
        RecordCombos c;
        const char* label;
    } cases[] = {
        {"all fine", ok, nullptr},
        {"no record length", [&] { auto c = ok; c.reclen = -1; c.alarmlen = -1; return c; }(), "General Record Length:"},
        {"no alarm length", [&] { auto c = ok; c.alarmlen = -7; c.rotalen = -1; return c; }(), "Alarm Duration Time:"},
        {"switch interval", [&] { auto c = ok; c.rotalen = 56; return c; }(), "Switch Interval:"},
        {"pre-record", [&] { auto c = ok; c.prerec = 15; return c; }(), "Pre-recorded alarm Length:"},
        {"no pre-record passes", [&] { auto c = ok; c.prerec = -1; return c; }(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* label = CheckRecordCombos(c.c).label;
        EXPECT_STREQ(label ? label : "", c.label ? c.label : "");
    }

    SYSTEM_SETTINGS s = Defaults();
    RecordCombos c = CombosFromSettings(s);
    // Applying unchanged combos must not raise the reconnect notice. Below, index 9 stores 10
    // seconds in place of 5, which does.
    EXPECT_FALSE(ApplyRecordCombos(c, {}, &s).prerecChanged);
    c.prerec = 9;
    c.recstream = 1;
    const RecordSaveNotices n = ApplyRecordCombos(c, {0, 3, 25}, &s);
    EXPECT_TRUE(n.prerecChanged);
    EXPECT_TRUE(n.streamChanged);
    EXPECT_EQ(s.PREREC, 10);
    EXPECT_EQ(s.RECSTREAM, 1);
    EXPECT_EQ(s.DISK[0], 1);
    EXPECT_EQ(s.DISK[3], 1);
    EXPECT_EQ(s.DISK[1], 0);
}

// The reset callback runs when the current drive is not checked, even if no drive is left. It is
// skipped when there is neither a current drive nor a checked one.
TEST(RecordDriveRule, UncheckedDriveResetsAndNoneGivesMinusOne) {
    struct Case {
        const char* what;
        int current;
        std::vector<int> checked;
        int chosen;  // what the reset chooses
        int expected, resets;
    } cases[] = {
        {"current kept", 2, {2, 4}, 4, 2, 0},
        {"recording drive unchecked resets", 2, {4}, 4, 4, 1},
        {"every drive unchecked gives -1", 2, {}, -1, -1, 1},
        {"none yet chooses", -1, {5}, 5, 5, 1},
        {"none yet and none checked", -1, {}, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int disk[20] = {};
        for (int d : c.checked) disk[d] = 1;
        int resets = 0;
        EXPECT_EQ(ApplyRecordDriveRule(c.current, disk, [&] { ++resets; return c.chosen; }), c.expected);
        EXPECT_EQ(resets, c.resets);
    }
}

// One character for each half hour of the day: 'P' is planned, 'N' is not.
PlanDays Uniform(wchar_t flag) {
    PlanDays p;
    for (auto& d : p.day) d = std::wstring(48, flag);
    return p;
}

TEST(PendingPlans, CopyToAllThenSaveWritesOnlyDifferingLoadedChannels) {
    // The array is value-initialised, so channels not set up below count as not loaded; the size
    // of 4 checked after Refresh relies on this.
    auto table = std::make_unique<DEVICE_INFO[]>(kMaxDevices);
    const PlanDays stored = PlanDaysOf(RECORD_PLAN{});  // empty days read as 47 'N'
    for (int c = 0; c < 4; ++c) {
        table[3].channels[c].loaded = 1;
        WritePlanDays(stored, &table[3].channels[c].plan);
    }
    WritePlanDays(Uniform(L'P'), &table[3].channels[2].plan);  // already equals the copy
    table[3].channels[5].loaded = 0;                             // not loaded: never written

    PendingPlans pending;
    pending.Refresh(table.get());
    EXPECT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending.Find(MakeChannelKey(3, 5)), nullptr);

    const int grid = MakeChannelKey(3, 0);
    // Target -1 means all channels; the last argument is the channel the grid shows.
    pending.Copy(Uniform(L'P'), -1, grid);
    // Clicking another channel shows its stored plan, not the pending copy; Save then writes what the grid shows.
    const PlanDays shown = PlanDaysOf(table[3].channels[1].plan);
    EXPECT_EQ(shown, stored);
    std::vector<int> written;
    // For the grid's channel Save takes the days passed in, not the pending copy. Channel 1
    // therefore equals its stored plan and is skipped, as is channel 2, which already holds the
    // copy.
    const auto failed = pending.Save(
        table.get(), shown, MakeChannelKey(3, 1),
        [&](int d, int c, const RECORD_PLAN& plan) {
            table[d].channels[c].plan = plan;
            return c == 3 ? -1 : 0;  // channel 3's row fails
        },
        &written);
    // Channel 3 is listed here although its write failed; the returned list tells the failures
    // apart.
    EXPECT_EQ(written, (std::vector<int>{MakeChannelKey(3, 0), MakeChannelKey(3, 3)}));
    EXPECT_EQ(failed, std::vector<int>{MakeChannelKey(3, 3)});
    EXPECT_EQ(PlanDaysOf(table[3].channels[0].plan), Uniform(L'P'));
    EXPECT_EQ(PlanDaysOf(table[3].channels[1].plan), stored);

    // Copy onto the grid's own channel changes nothing; onto another channel only that one.
    pending.Refresh(table.get());
    pending.Copy(Uniform(L'N'), MakeChannelKey(3, 1), MakeChannelKey(3, 1));
    EXPECT_EQ(*pending.Find(MakeChannelKey(3, 1)), stored);
    pending.Copy(Uniform(L'N'), MakeChannelKey(3, 2), MakeChannelKey(3, 1));
    EXPECT_EQ(*pending.Find(MakeChannelKey(3, 2)), Uniform(L'N'));
}

// The three forms differ as text, so they are compared as flags, where each gives 48 false
// entries.
TEST(PendingPlans, EmptyAnd47And48NDaysShowAlike) {
    RECORD_PLAN plan{};
    CopyWide(plan.day[1], kDefaultPlanDay);
    CopyWide(plan.day[2], std::wstring(48, L'N').c_str());
    const PlanDays days = PlanDaysOf(plan);
    EXPECT_EQ(days.day[0], std::wstring(47, L'N'));
    const std::array<bool, 48> none{};
    for (int d = 0; d < 3; ++d) EXPECT_EQ(PlanDayFlags(days.day[d]), none) << d;
    // A string shorter than 48 characters is accepted, and character k sets flag k.
    EXPECT_TRUE(PlanDayFlags(L"NP")[1]);
}

}  // namespace
