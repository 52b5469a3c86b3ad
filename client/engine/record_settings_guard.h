#pragma once
// The recording fields of g_SystemSettings and the channels' plans are edited by the settings pages while
// the record scheduler and the disk watcher read them. Writers replace them through these setters; the
// engine threads copy what they read under the same lock, and never write them back.
#include <atomic>

#include "client/store/store_types.h"

// Copies `settings` into g_SystemSettings under the lock.
void SetRecordSettings(const SYSTEM_SETTINGS& settings);
// A copy of g_SystemSettings taken under the lock.
SYSTEM_SETTINGS RecordSettingsCopy();

// Replaces a channel's plan under the lock; false for a slot or index outside the table.
bool SetChannelPlan(int device, int channel, const RECORD_PLAN& plan);
// Whether the channel's plan records at that time, read under the lock.
bool ChannelPlanRecordsAt(const CHANNEL_INFO& channel, int weekday, int hour, int minute);
// Whether the channel's plan records at any time of the week, read under the lock.
bool ChannelPlanRecordsAny(const CHANNEL_INFO& channel);

// Alarm words and the alarm switch are plain ints shared with the pages: read and written as atomics.
inline int LoadShared(const int& field) {
    return std::atomic_ref<int>(const_cast<int&>(field)).load();
}
inline void StoreShared(int& field, int value) {
    std::atomic_ref<int>(field).store(value);
}
