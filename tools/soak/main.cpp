// soak-check: the soak's own helper, run from the copied program folder it works on.
//   soak-check prepare --reclen MIN --user NAME --password PW [--old-day-row STORED_PATH] [--drives DE]
//   soak-check report --run DIR --reclen MIN --user NAME --password PW [--harbeck-port P] [--old-day DAY]
//   soak-check brim-state --run DIR --stage held|after   (the recording drive at a brim; brim_state.h)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/app_folder.h"
#include "platform/drive_table.h"
#include "tools/soak/brim_state.h"
#include "tools/soak/prepare.h"
#include "tools/soak/soak_report.h"

int main(int argc, char** argv) {
    InitAppFolder();
    if (argc < 2) {
        std::fprintf(stderr, "usage: soak-check prepare|report [options]\n");
        return 2;
    }
    const std::string verb = argv[1];
    PrepareOptions prepare;
    ReportOptions report;
    std::string stage;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--reclen")
            prepare.reclenMinutes = report.reclenMinutes = std::atoi(value.c_str());
        else if (key == "--user")
            prepare.user = report.user = value;
        else if (key == "--password")
            prepare.password = report.password = value;
        else if (key == "--old-day-row")
            prepare.oldDayRow = value;
        else if (key == "--drives")
            prepare.drives = value;
        else if (key == "--run")
            report.runFolder = value;
        else if (key == "--harbeck-port")
            report.harbeckPort = std::atoi(value.c_str());
        else if (key == "--old-day")
            report.oldDay = value;
        else if (key == "--stage")
            stage = value;
        else {
            std::fprintf(stderr, "soak-check: unknown option %s\n", key.c_str());
            return 2;
        }
    }
    if (verb == "brim-state" && !report.runFolder.empty() && (stage == "held" || stage == "after")) {
        g_DriveTable.Load(AppFile("Config.ini"), g_AppFolder);
        return MeasureBrim(report.runFolder, g_DriveTable.Folder('D'),
                           stage == "held" ? BrimStage::kHeld : BrimStage::kAfter);
    }
    if (prepare.reclenMinutes < 1 || prepare.user.empty() || prepare.password.empty()) {
        std::fprintf(stderr, "soak-check: --reclen, --user and --password are needed\n");
        return 2;
    }
    if (verb == "prepare") return PrepareDatabase(prepare);
    if (verb == "report" && !report.runFolder.empty()) return RunReport(report);
    std::fprintf(stderr, "soak-check: unknown verb %s (or no --run)\n", verb.c_str());
    return 2;
}
