#pragma once
// The request sequences of the three WiFi dialogs, blocking: run them on a worker with copies.
// A stop request ends a load or a scan at its next wait; an apply stops only until its set request has
// gone out, then runs to its end (the restart included) whatever is asked.
#include <map>
#include <string>
#include <vector>

#include "finder/cam_answers.h"
#include "finder/cam_http.h"

enum class TWifiOutcome {
    Done,
    WrongAccount,  // the camera refused the account
    Failed,        // no answer, another status or an answer without its success mark
    Refused        // a value could not be sent (CR, LF or NUL), nothing went out
};

struct TWifiAnswer {
    TWifiOutcome outcome = TWifiOutcome::Failed;
    std::string text;   // the settings or scan answer (variable list or access-point text)
    std::string error;  // what failed, for the message (never holds the account)
    int wifiOn = -1;    // J3 only: 1 on, 0 off, -1 not read
};

// G and J6 (j6 true).
TWifiAnswer LoadGWifi(const TCamTarget& t, bool j6, const TCamLimits& limits = {});
TWifiAnswer ScanGWifi(const TCamTarget& t, bool j6, const TCamLimits& limits = {});
// Sends the set request (from GWifiSetPath) and, after success, the restart (its answer ignored).
TWifiAnswer ApplyGWifi(const TCamTarget& t, bool j6, const std::string& setPath,
                       const TCamLimits& limits = {});

TWifiAnswer LoadJ3Wifi(const TCamTarget& t, const TCamLimits& limits = {});
TWifiAnswer ScanJ3Wifi(const TCamTarget& t, const TCamLimits& limits = {});
TWifiAnswer ApplyJ3Wifi(const TCamTarget& t, const std::string& setPath, const TCamLimits& limits = {});

// G2: `fields` receives the settings document's children; ScanG2Wifi's text is the access-point text.
TWifiAnswer LoadG2Wifi(const TCamTarget& t, std::map<std::string, std::string>* fields,
                       const TCamLimits& limits = {});
TWifiAnswer ScanG2Wifi(const TCamTarget& t, const TCamLimits& limits = {});
TWifiAnswer ApplyG2Wifi(const TCamTarget& t, const std::string& setPath, const TCamLimits& limits = {});
