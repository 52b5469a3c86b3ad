#pragma once
// The answers to device-list and record queries when the host set no callbacks: a walk of the
// recording folders "MediaRecord\<day>\<host-port-channel>\<file>" on the recording drives D: to Z:.
#include <string>
#include <vector>

#include "server/lib/rewindo.h"

class CDriveTable;

// Device folder names (cut to 31 characters), each listed once over all drives. Stops early, keeping
// what it found, when memory runs short.
std::vector<DEVICE_ENTRY> RecScan_ListDevices(const CDriveTable& drives);
// The recordings of the query's device on its day whose start time in the name lies in
// [start, end] (second of the day, both ends included) and whose kind letter matches the type.
std::vector<REC_ENTRY> RecScan_FindRecords(const CDriveTable& drives, const REC_QUERY& query);

// Helpers of the walk, on file names.
// The kind letter of a recording name ("RecordPt_..." is 'P') as a type: 3 'P', 2 'A', 1 'N', else 0.
int RecScan_NameType(const std::string& name);
// True when the time in the name (after its fourth '_') lies between the two "hh_mm_ss" texts.
bool RecScan_NameInTimeRange(const std::string& name, const char* start, const char* end);
