#include "tools/soak/prepare.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "client/store/data_store.h"
#include "platform/app_folder.h"
#include "platform/text_convert.h"

int PrepareDatabase(const PrepareOptions& options) {
    CDataStore store;
    if (store.OpenAndLoad(AppFile("data.mdb")) != 0) {
        std::fprintf(stderr, "soak-check: the database %s does not open\n", AppFile("data.mdb").c_str());
        return 1;
    }
    SYSTEM_SETTINGS s = g_SystemSettings;
    s.RECLEN = options.reclenMinutes;
    s.PLANREC = 1;     // the weekly plans below record
    s.AUTOMATIC = 1;   // no login prompt: nobody is there to answer it
    s.CONNECT = 1;     // every channel connects at start
    s.COVER = 1;       // a full drive recycles its oldest day
    s.DISKREMAIN = 1;  // a drive is full below 1 GB free (the smallest setting)
    s.RECTYPE = 0;     // AVI
    for (int& flag : s.DISK) flag = 0;
    for (char letter : options.drives) {
        const int index = std::toupper(static_cast<unsigned char>(letter)) - 'C';
        if (index < 1 || index >= 20) {  // D: to V:
            std::fprintf(stderr, "soak-check: %c: is not a recording drive\n", letter);
            return 1;
        }
        s.DISK[index] = 1;
    }
    if (store.SaveSystemSettings(&s, 0) != 0) {
        std::fprintf(stderr, "soak-check: the settings could not be saved\n");
        return 1;
    }
    // Every half hour of every day records, 23:30 to 24:00 too: 48 flags, as the plan grid writes them,
    // then the terminator.
    std::vector<PLAN_WRITE> plans;
    std::vector<int> channelIds;
    for (int d = 0; d < kMaxDevices; ++d) {
        if (!IsSlotUsed(g_DeviceTable[d])) continue;
        for (int c = 0; c < g_DeviceTable[d].CHNM && c < kMaxChannels; ++c) {
            PLAN_WRITE w;
            w.device = d;
            w.channel = c;
            FillPlan(&w.plan, L'P');
            plans.push_back(w);
            channelIds.push_back(g_DeviceTable[d].channels[c].ID);
        }
    }
    if (plans.empty() || store.SaveRecordPlans(plans) != 0) {
        std::fprintf(stderr, "soak-check: no channel to record, or the plans could not be saved\n");
        return 1;
    }
    // The live view shows the first channels in 4 or 16 panes.
    for (int pane = 0; pane < 16; ++pane)
        store.SaveCurrentScreen(pane, pane < static_cast<int>(channelIds.size()) ? channelIds[pane] : -1);
    store.SaveCurrentScreen(-1, channelIds.size() > 4 ? 4 : 2);
    const int added = store.AddUser(Utf8ToWide(options.user), Utf8ToWide(options.password), 0);
    if (added != 0 && added != -2) {
        std::fprintf(stderr, "soak-check: the viewer account could not be added\n");
        return 1;
    }
    if (!options.oldDayRow.empty()) {
        FILE_RECORD_INFO row;
        CopyWide(row.path, Utf8ToWide(options.oldDayRow).c_str());
        row.kind = kRecordPlan;
        row.start = 0;
        row.end = 60;
        row.size = 1;
        if (store.AddFileInfo(&row) != 0) {
            std::fprintf(stderr, "soak-check: the past day's row could not be added\n");
            return 1;
        }
    }
    store.FlushPendingRows();
    return 0;
}
