#pragma once
// A record query for 26 December 2011, the day the recording tests use.
#include <cstdio>

#include "server/lib/rewindo.h"

inline REC_QUERY DayQuery(const char* device, int type, int start = 0, int end = 86399) {
    REC_QUERY q{};
    snprintf(q.device, sizeof(q.device), "%s", device);
    q.type = type;
    q.year = 2011;
    q.month = 12;
    q.day = 26;
    q.start = start;
    q.end = end;
    return q;
}
