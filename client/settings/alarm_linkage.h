#pragma once
// The alarm linkage page's decisions: which kind the radios select, the word the boxes compose, which
// boxes a kind enables and which channels Copy writes. Alarm words are read through std::atomic_ref
// because the engine's alarm callbacks read them on their own threads.
#include <array>
#include <vector>

#include "client/store/device_table.h"

// Kinds 1..5: motion, input, lost connection, disk full, disk error (the option numbers of
// SetChannelOption). `radios` are the five radios in that order; a later checked radio wins, none gives
// `none` (0 to show, 1 to store).
int SelectedAlarmKind(const std::array<bool, 5>& radios, int none);

// The channel's word for a kind (0 for a kind outside 1..5).
int AlarmWordOf(const CHANNEL_INFO& channel, int kind);
int* AlarmWordField(CHANNEL_INFO& channel, int kind);
void StoreAlarmWord(CHANNEL_INFO& channel, int kind, int word);

// Boxes popup, e-map, record, sound from the low four bits, and back; higher bits are not shown.
std::array<bool, 4> LinkageBoxes(int word);
int ComposeLinkageWord(const std::array<bool, 4>& boxes);
// Popup, e-map and record apply to motion and input only; the sound box is enabled for every kind.
bool LinkageBoxesEnabled(int kind);

// The channel keys Copy writes: every loaded channel but the current one for "Copy to all" (-1), else
// the target when it is loaded and not the current one; nothing while `current` is not a valid key.
std::vector<int> AlarmCopyTargets(const DEVICE_INFO* table, int current, int target);
