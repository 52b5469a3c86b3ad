#pragma once
// The in-memory mirrors of the client database and the records its methods exchange. Texts are wide
// (wchar_t) fixed fields cut to their size; integers are 32-bit.
#include <vector>

#include "client/store/device_table.h"

// One area; g_AreaList starts with the root area (ID 0, parent -1, empty name), which has no row.
struct AREA_INFO {
    int ID = 0;
    int parentID = 0;  // 0: top level under the root; -1: parent lost
    wchar_t NAME[kTextChars] = {};
    AREA_INFO* next = nullptr;
};
extern AREA_INFO* g_AreaList;
// The area of `id` in g_AreaList, or null.
AREA_INFO* FindArea(int id);

// One place of a group; all four fields -1 is an empty place.
struct GROUP_MEMBER {
    int ID = -1;       // SUBGROUP.ID
    int channel = -1;  // channel index 0..127
    int device = -1;   // device slot 0..127
    int screen = -1;   // place 0..15
};
inline constexpr int kGroupPlaces = 16;

// One group; g_GroupList starts with a head that stands for no group (ID -1, SPLIT 0).
struct GROUP_INFO {
    int ID = -1;
    wchar_t NAME[kTextChars] = {};
    int SPLIT = 0;
    GROUP_MEMBER members[kGroupPlaces];
    GROUP_INFO* next = nullptr;
};
extern GROUP_INFO* g_GroupList;

struct MAP_INFO {
    int ID = 0;
    wchar_t NAME[kTextChars] = {};
    wchar_t PATH[kTextChars] = {};  // picture file name inside the map folder
};

// One channel icon on an e-map. device and channel are found from DEVID and CHNID when loaded; an icon
// whose device or channel no longer exists gets -1 in both, and the e-map page skips it.
struct MAP_CHANNEL {
    int reserved = 0;
    int blink = 0;  // the e-map page's
    int MAPID = 0;
    int DEVID = 0;
    int CHNID = 0;
    int LEFT = 0;
    int TOP = 0;
    int device = -1;
    int channel = -1;
};
extern std::vector<MAP_INFO> g_MapList;
extern std::vector<MAP_CHANNEL> g_MapChannelList;

struct MAIN_FRAME_LAYOUT {
    int LEFT_BAR = 0;
    int BOTTOM_BAR = 0;
    int CTRL_SHOW = 0;
};

// The SYSTERM row held in memory; zero until LoadSystemSettings has run.
struct SYSTEM_SETTINGS {
    int RECLEN;
    int ALARMLEN;
    int ROTALEN;
    int COVER;
    int PLANREC;
    int PREREC;
    int DISK[20];   // recording allowed on drive C: + i
    int SCREEN[3];  // units, tens, hundreds digit
    int PHOTOTYPE;  // 0 JPEG, otherwise BMP
    wchar_t PHOTOPATH[128];
    int ENABLETIME;
    int CHECKTIME;
    int LOGMONTH;
    int USER;
    int REMEMBER;
    int AUTOMATIC;
    int RECTYPE;  // 0 AVI, 1 stream container
    int DISKREMAIN;
    int SHOWMODE;
    int CONNECT;
    int ENABLEOSD;
    int RECSTREAM;
    wchar_t PASS[kTextChars];
    wchar_t PRODUCT[kTextChars];
    wchar_t VERSION[kTextChars];
};
extern SYSTEM_SETTINGS g_SystemSettings;

// The product word a configuration file must carry in SYSTERM.PRODUCT.
inline constexpr const wchar_t* kProductWord = L"Corvix";

// One closed recording file as listed in FILEINFO.
inline constexpr int kPathChars = 260;
struct FILE_RECORD_INFO {
    wchar_t path[kPathChars] = {};
    int kind = 0;    // 1 manual, 2 alarm, 3 plan
    int start = 0;   // second of the day
    int end = 0;     // second of the day (86400 for midnight)
    float size = 0;  // megabytes
    FILE_RECORD_INFO* next = nullptr;
};
inline constexpr int kRecordFileLists = 4;
extern FILE_RECORD_INFO* g_RecordFileLists[kRecordFileLists];

// One log row held back while writes are blocked.
struct LOG_ENTRY {
    int TYPE = 0;
    int EVENT = 0;
    wchar_t SOURCE[64] = {};
    wchar_t DATE[24] = {};
    wchar_t USER[24] = {};
    wchar_t CONTENT[64] = {};
    wchar_t ABOUT[256] = {};
};

// One channel's plan for CDataStore::SaveRecordPlans.
struct PLAN_WRITE {
    int device = -1;
    int channel = -1;
    RECORD_PLAN plan{};
};

// The default plan of a day: 47 'N' (the 48th half hour is the terminator, which does not record).
extern const wchar_t kDefaultPlanDay[48];
