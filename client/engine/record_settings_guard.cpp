/*
 * One process-wide mutex serializes the setters and readers here, which hand out copies or yes/no
 * answers instead of references into the shared tables.
 */
#include "client/engine/record_settings_guard.h"

#include <mutex>
#include <shared_mutex>

#include "client/store/data_store.h"

namespace {

std::mutex& RecordSettingsLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void SetRecordSettings(const SYSTEM_SETTINGS& settings) {
    std::lock_guard<std::mutex> g(RecordSettingsLock());
    // Passing the global itself skips the copy, since it already holds the values.
    if (&settings != &g_SystemSettings) g_SystemSettings = settings;
}

SYSTEM_SETTINGS RecordSettingsCopy() {
    // Taken before the settings mutex; code taking both in the opposite order could deadlock.
    std::shared_lock mirrors(MirrorLock());  // an import reloads the settings under it
    std::lock_guard<std::mutex> g(RecordSettingsLock());
    return g_SystemSettings;
}

bool SetChannelPlan(int device, int channel, const RECORD_PLAN& plan) {
    if (!IsValidIndex(device) || !IsValidIndex(channel)) return false;
    std::lock_guard<std::mutex> g(RecordSettingsLock());
    g_DeviceTable[device].channels[channel].plan = plan;
    return true;
}

bool ChannelPlanRecordsAt(const CHANNEL_INFO& channel, int weekday, int hour, int minute) {
    std::lock_guard<std::mutex> g(RecordSettingsLock());
    return PlanRecordsAt(channel.plan, weekday, hour, minute);
}

bool ChannelPlanRecordsAny(const CHANNEL_INFO& channel) {
    // Held for the whole scan, so PlanRecordsAt is called directly: ChannelPlanRecordsAt would
    // lock this non-recursive mutex again.
    std::lock_guard<std::mutex> g(RecordSettingsLock());
    // Samples each half hour: half 19 asks about 9:30.
    for (int day = 0; day < kDaysPerWeek; ++day)
        for (int half = 0; half < 48; ++half)
            if (PlanRecordsAt(channel.plan, day, half / 2, half % 2 * 30)) return true;
    return false;
}
