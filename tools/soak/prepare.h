#pragma once
// Readies the copied program folder's database for a soak: settings, plans, a viewer account, panes.
#include <string>

struct PrepareOptions {
    int reclenMinutes = 1;
    std::string user, password;  // an administrator account for the recording server's viewer
    std::string oldDayRow;       // stored path of a recording of a past day to list (the recycling's prey)
    std::string drives = "D";    // the recording drives ticked, in the order they are tried
};

// Works on "data.mdb" of the program folder this program runs from; 0 on success.
int PrepareDatabase(const PrepareOptions& options);
