/*
 * Answers whether a weekly plan records at a given time, and clears and fills the fixed-size
 * records of the device table.
 */
#include "client/store/device_table.h"

#include <cstring>
#include <cwchar>

DEVICE_INFO g_DeviceTable[kMaxDevices];

bool PlanRecordsAt(const RECORD_PLAN& plan, int weekday, int hour, int minute) {
    if (weekday < 0 || weekday >= kDaysPerWeek || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return false;
    // 18:45 gives 18 * 2 + 45 / 30 = 37, the half hour from 18:30.
    int half = hour * 2 + minute / 30;
    const wchar_t* day = plan.day[weekday];
    // A shorter day string leaves its remaining half hours unrecorded.
    for (int i = 0; i < half; ++i)
        if (day[i] == L'\0') return false;
    return day[half] == L'P';
}

void ZeroDevice(DEVICE_INFO* device) {
    std::memset(static_cast<void*>(device), 0, sizeof *device);
}

void ZeroChannel(CHANNEL_INFO* channel) {
    std::memset(static_cast<void*>(channel), 0, sizeof *channel);
}

void CopyWide(wchar_t* dst, size_t chars, const wchar_t* src) {
    if (chars == 0) return;
    size_t n = 0;
    if (src)
        while (n + 1 < chars && src[n] != L'\0') ++n;
    // At most chars - 1 characters are copied, so the fill below writes at least one terminator.
    if (n) std::wmemmove(dst, src, n);
    std::wmemset(dst + n, L'\0', chars - n);
}
