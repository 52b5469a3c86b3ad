#pragma once
// The soak's findings: every check over what the run left behind, one line per check at the end.
#include <string>

struct ReportOptions {
    std::string runFolder;  // events.txt, samples.txt, camsim*.log
    int reclenMinutes = 1;
    int harbeckPort = 9000;
    std::string user, password;
    std::string oldDay;  // a past day's folder made to fill the drive ("2000_01_01"), if any
};

// Prints the report; 0 when every check passed.
int RunReport(const ReportOptions& options);
