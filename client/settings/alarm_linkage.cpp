/*
 * Maps the page's radios and checkboxes to a channel's alarm words and back. One switch ties each
 * kind to its field, and both the shared load and the shared store go through it, so a kind
 * outside 1..5 reads as 0 and stores nothing. The list of channels to copy to is worked out here
 * too, but the caller does the writing.
 */
#include "client/settings/alarm_linkage.h"

#include "client/engine/record_settings_guard.h"

int SelectedAlarmKind(const std::array<bool, 5>& radios, int none) {
    int kind = none;
    for (int i = 0; i < 5; ++i)
        if (radios[i]) kind = i + 1;
    return kind;
}

int* AlarmWordField(CHANNEL_INFO& channel, int kind) {
    switch (kind) {
        case 1: return &channel.ALARMMD;
        case 2: return &channel.ALARMINPUT;
        case 3: return &channel.ALARMDISCONN;
        case 4: return &channel.ALARMDISKFULL;
        case 5: return &channel.ALARMDISKERR;
        default: return nullptr;
    }
}

int AlarmWordOf(const CHANNEL_INFO& channel, int kind) {
    // The cast only lets a const channel use the same lookup; the field is loaded here and not
    // written.
    int* field = AlarmWordField(const_cast<CHANNEL_INFO&>(channel), kind);
    return field ? LoadShared(*field) : 0;
}

void StoreAlarmWord(CHANNEL_INFO& channel, int kind, int word) {
    if (int* field = AlarmWordField(channel, kind)) StoreShared(*field, word);
}

std::array<bool, 4> LinkageBoxes(int word) {
    return {(word & kAlarmPopup) != 0, (word & kAlarmEmap) != 0, (word & kAlarmRecord) != 0,
            (word & kAlarmSound) != 0};
}

int ComposeLinkageWord(const std::array<bool, 4>& boxes) {
    return (boxes[0] ? kAlarmPopup : 0) | (boxes[1] ? kAlarmEmap : 0) | (boxes[2] ? kAlarmRecord : 0) |
           (boxes[3] ? kAlarmSound : 0);
}

bool LinkageBoxesEnabled(int kind) {
    return kind == 1 || kind == 2;
}

std::vector<int> AlarmCopyTargets(const DEVICE_INFO* table, int current, int target) {
    std::vector<int> keys;
    if (!IsValidKey(current)) return keys;
    // Indexes the table without a check of its own, which is why IsValidKey(target) stands before
    // it in the condition below.
    auto loaded = [&](int key) { return table[KeyDevice(key)].channels[KeyChannel(key)].loaded == 1; };
    if (target == -1) {
        for (int key = 0; key < kMaxDevices * kMaxChannels; ++key)
            if (key != current && loaded(key)) keys.push_back(key);
    } else if (target != current && IsValidKey(target) && loaded(target)) {
        keys.push_back(target);
    }
    return keys;
}
