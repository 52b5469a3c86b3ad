#pragma once
// The record management page's decisions in plain C++: the settings combos and their values, the Save
// checks, the record-drive rule and the pending plan table. The widgets only wire these.
#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/store/store_types.h"

// Selected entry of each settings combo; -1 is no selection.
struct RecordCombos {
    int reclen = -1;      // 1..30 Min
    int alarmlen = -1;    // 5..60 Sec
    int rotalen = -1;     // 5..60 Sec
    int prerec = -1;      // 1..15 Sec
    int diskremain = -1;  // 1..10 GB
    int rectype = 1;      // "AVI", "264" ("264" until a stored value says otherwise)
    int cover = 0;        // "No", "Yes"
    int recstream = 0;    // "Main Stream", "Sub Stream"
};

// The entries shown for the stored settings. A value outside a list shows its default entry; RECTYPE
// other than 0 or 1 keeps `previous`'s selection; DISKREMAIN outside 1..10 shows no entry.
RecordCombos CombosFromSettings(const SYSTEM_SETTINGS& s, const RecordCombos& previous = {});

// The four checks in order. Returns the label key of the first failing one with its range suffix
// ("General Record Length:" with "(1-30)!") or an empty pair when all pass.
struct RecordCheckFailure {
    const char* label = nullptr;
    const char* range = nullptr;
};
RecordCheckFailure CheckRecordCombos(const RecordCombos& c);

// What Save settings tells the user besides storing.
struct RecordSaveNotices {
    bool prerecChanged = false;  // "Pre-recorded time of change, ..."
    bool streamChanged = false;  // "Modify the stream type successfully, ..."
};
// Writes the combos and the checked drives (indices 0..19) into `s`. Call only after CheckRecordCombos
// passed. A DISKREMAIN combo without a selection keeps the stored value (storing 0 would switch off
// recycling).
RecordSaveNotices ApplyRecordCombos(const RecordCombos& c, const std::vector<int>& checkedDrives,
                                    SYSTEM_SETTINGS* s);

// The record-drive rule after the DISK flags changed: a current drive that lost its flag is reset
// (`reset` chooses again and returns the new index); no checked drive leaves -1; no drive yet chooses
// one. Returns the resulting index.
int ApplyRecordDriveRule(int current, const int (&disk)[20], const std::function<int()>& reset);

// Seven day texts; an empty day is held as the 47 'N' text.
struct PlanDays {
    std::array<std::wstring, kDaysPerWeek> day;
    bool operator==(const PlanDays&) const = default;
};
PlanDays PlanDaysOf(const RECORD_PLAN& plan);
void WritePlanDays(const PlanDays& days, RECORD_PLAN* plan);
// The 48 half-hour flags of a day text (true records): 47 'N', 48 'N' and empty read alike.
std::array<bool, 48> PlanDayFlags(const std::wstring& day);
// Both plans record in the same half hours (the grid pads a 47 'N' day to 48: no change to store).
bool SameRecording(const PlanDays& a, const PlanDays& b);

// The pending plans of the loaded channels, keyed by channel key (device slot × 128 + channel index);
// channels that are not loaded have no entry.
class PendingPlans {
public:
    // Clears the table and copies the plan of every loaded channel of `table` (kMaxDevices records).
    void Refresh(const DEVICE_INFO* table);
    // "Copy to all" (target -1) or one channel; copying onto the grid's own channel changes nothing.
    void Copy(const PlanDays& plan, int target, int gridKey);
    // Save plans: the grid's plan goes into its own entry, then every loaded channel whose pending plan
    // records in other half hours than its record is handed to `store`, which puts it into the record (under
    // the engine's lock) and the database and returns 0 when stored. Returns the keys whose store failed.
    using PlanWriter = std::function<int(int device, int channel, const RECORD_PLAN& plan)>;
    std::vector<int> Save(const DEVICE_INFO* table, const PlanDays& gridPlan, int gridKey, const PlanWriter& store,
                          std::vector<int>* written = nullptr);
    const PlanDays* Find(int key) const;
    size_t size() const { return m_plans.size(); }

private:
    std::unordered_map<int, PlanDays> m_plans;
};
