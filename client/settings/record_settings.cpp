/*
 * Converts between the stored recording settings and the entry numbers shown in the combos,
 * applies the record-drive rule, and holds weekly plans that are edited but not yet stored.
 * Settings go out through CombosFromSettings and come back through CheckRecordCombos and then
 * ApplyRecordCombos. Plans are read from the device table by PendingPlans::Refresh, altered by
 * Copy and handed by Save to a function of the caller, so Refresh has to run before the other two
 * have entries to work on.
 */
#include "client/settings/record_settings.h"

#include <cwchar>

namespace {

// Entry of a numbered list whose first entry is `first`, or `fallback` when the value is outside it.
int EntryOf(int value, int first, int last, int fallback) {
    return value >= first && value <= last ? value - first : fallback;
}

}  // namespace

RecordCombos CombosFromSettings(const SYSTEM_SETTINGS& s, const RecordCombos& previous) {
    RecordCombos c = previous;
    // The last argument is an entry number, not a value: a RECLEN of 45 shows entry 5, which reads
    // back as 6, while a stored 30 shows entry 29.
    c.reclen = EntryOf(s.RECLEN, 1, 30, 5);
    c.alarmlen = EntryOf(s.ALARMLEN, 5, 60, 5);
    c.rotalen = EntryOf(s.ROTALEN, 5, 60, 5);
    c.prerec = EntryOf(s.PREREC, 1, 15, 5);
    c.diskremain = EntryOf(s.DISKREMAIN, 1, 10, -1);
    if (s.RECTYPE == 0 || s.RECTYPE == 1) c.rectype = s.RECTYPE;
    c.cover = s.COVER == 1 ? 1 : 0;
    c.recstream = s.RECSTREAM == 1 ? 1 : 0;
    return c;
}

RecordCheckFailure CheckRecordCombos(const RecordCombos& c) {
    const int reclen = c.reclen + 1, alarmlen = c.alarmlen + 5, rotalen = c.rotalen + 5, prerec = c.prerec + 1;
    if (reclen < 1 || reclen > 30) return {"General Record Length:", "(1-30)!"};
    if (alarmlen < 1 || alarmlen > 60) return {"Alarm Duration Time:", "(5-60)!"};
    if (rotalen < 1 || rotalen > 60) return {"Switch Interval:", "(5-60)!"};
    if (prerec > 15) return {"Pre-recorded alarm Length:", "(1-15)!"};
    return {};
}

RecordSaveNotices ApplyRecordCombos(const RecordCombos& c, const std::vector<int>& checkedDrives,
                                    SYSTEM_SETTINGS* s) {
    RecordSaveNotices notices;
    const int prerec = c.prerec + 1;
    // Compared before PREREC is overwritten below; afterwards the two would always be equal.
    notices.prerecChanged = prerec != s->PREREC;
    s->RECLEN = c.reclen + 1;
    s->ALARMLEN = c.alarmlen + 5;
    s->ROTALEN = c.rotalen + 5;
    s->PREREC = prerec;
    s->COVER = c.cover;
    // Every flag is cleared first, so a drive that is no longer ticked loses its mark.
    for (int& flag : s->DISK) flag = 0;
    for (int drive : checkedDrives)
        if (drive >= 0 && drive < 20) s->DISK[drive] = 1;
    if (c.rectype >= 0) s->RECTYPE = c.rectype;
    if (c.diskremain >= 0) s->DISKREMAIN = c.diskremain + 1;
    if (c.recstream >= 0 && c.recstream != s->RECSTREAM) {
        notices.streamChanged = true;
        s->RECSTREAM = c.recstream;
    }
    return notices;
}

int ApplyRecordDriveRule(int current, const int (&disk)[20], const std::function<int()>& reset) {
    // A lost flag calls `reset` even when no drive is flagged at all; its result is then replaced
    // by -1 below.
    if (current >= 0 && current < 20 && disk[current] == 0) current = reset();
    bool any = false;
    for (int flag : disk) any = any || flag != 0;
    if (!any) return -1;
    if (current == -1) current = reset();
    return current;
}

PlanDays PlanDaysOf(const RECORD_PLAN& plan) {
    PlanDays days;
    for (int d = 0; d < kDaysPerWeek; ++d) {
        const wchar_t* text = plan.day[d];
        // The scan stops at kPlanChars - 1 characters, so a text without a terminator cannot lead
        // it further.
        days.day[d] = text[0] ? std::wstring(text, wcsnlen(text, kPlanChars - 1)) : kDefaultPlanDay;
    }
    return days;
}

void WritePlanDays(const PlanDays& days, RECORD_PLAN* plan) {
    for (int d = 0; d < kDaysPerWeek; ++d)
        CopyWide(plan->day[d], days.day[d].empty() ? kDefaultPlanDay : days.day[d].c_str());
}

std::array<bool, 48> PlanDayFlags(const std::wstring& day) {
    std::array<bool, 48> flags{};
    for (size_t i = 0; i < flags.size() && i < day.size(); ++i) flags[i] = day[i] == L'P';
    return flags;
}

bool SameRecording(const PlanDays& a, const PlanDays& b) {
    for (int d = 0; d < kDaysPerWeek; ++d)
        if (PlanDayFlags(a.day[d]) != PlanDayFlags(b.day[d])) return false;
    return true;
}

void PendingPlans::Refresh(const DEVICE_INFO* table) {
    m_plans.clear();
    for (int d = 0; d < kMaxDevices; ++d)
        for (int c = 0; c < kMaxChannels; ++c)
            if (table[d].channels[c].loaded == 1) m_plans[MakeChannelKey(d, c)] = PlanDaysOf(table[d].channels[c].plan);
}

void PendingPlans::Copy(const PlanDays& plan, int target, int gridKey) {
    if (target == -1) {
        for (auto& [key, days] : m_plans) days = plan;
        return;
    }
    if (target == gridKey) return;
    auto it = m_plans.find(target);
    // A target without an entry is ignored rather than added, which keeps channels that were not
    // loaded out of the table.
    if (it != m_plans.end()) it->second = plan;
}

std::vector<int> PendingPlans::Save(const DEVICE_INFO* table, const PlanDays& gridPlan, int gridKey,
                                    const PlanWriter& store, std::vector<int>* written) {
    if (auto it = m_plans.find(gridKey); it != m_plans.end()) it->second = gridPlan;
    std::vector<int> failed;
    for (int d = 0; d < kMaxDevices; ++d)
        for (int c = 0; c < kMaxChannels; ++c) {
            const CHANNEL_INFO& ch = table[d].channels[c];
            if (ch.loaded != 1) continue;
            auto it = m_plans.find(MakeChannelKey(d, c));
            // A channel loaded since the last Refresh has no entry and is passed over.
            if (it == m_plans.end() || SameRecording(it->second, PlanDaysOf(ch.plan))) continue;
            RECORD_PLAN plan{};
            WritePlanDays(it->second, &plan);
            // Noted before the call, so `written` also holds the keys whose store fails.
            if (written) written->push_back(it->first);
            if (store(d, c, plan) != 0) failed.push_back(it->first);
        }
    return failed;
}

// The pointer leads into the table itself: Refresh invalidates it, and Copy or Save may change the
// plan behind it.
const PlanDays* PendingPlans::Find(int key) const {
    auto it = m_plans.find(key);
    return it == m_plans.end() ? nullptr : &it->second;
}
