// camsim-seed: until devices are added by hand, puts the cameras that tools/start-suite.sh starts in
// camsim (127.0.0.1, ports 37777.., account admin) into an empty device table, in one area, and allows
// recording on drive D:. Does nothing when the table holds a device. Its log rows are the client's own,
// in the language of the program folder's language file.
//   camsim-seed [--cameras N] [--base-port P]
// --help shows the usage; an argument it does not understand shows it too and changes nothing.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "client/liveview/camsim_seed_options.h"
#include "client/shell/ui_text.h"
#include "client/store/data_store.h"
#include "platform/app_folder.h"

int main(int argc, char** argv) {
    const std::optional<SeedOptions> options = ParseSeedOptions(argc, argv);
    if (!options) {
        std::fputs(kSeedUsage, stderr);
        return 2;
    }
    if (options->help) {
        std::fputs(kSeedUsage, stdout);
        return 0;
    }
    const int cameras = options->cameras, basePort = options->basePort;
    InitAppFolder();
    CDataStore store;
    store.SetTextSource(LogRowText);
    if (store.OpenAndLoad(AppFile("data.mdb")) != 0) {
        std::fprintf(stderr, "camsim-seed: the database %s does not open\n", AppFile("data.mdb").c_str());
        return 1;
    }
    for (const DEVICE_INFO& d : g_DeviceTable)
        if (IsSlotUsed(d)) return 0;  // the user's devices stay as they are

    int area = -1;
    for (AREA_INFO* a = g_AreaList; a; a = a->next)
        if (a->ID != 0) {
            area = a->ID;
            break;
        }
    if (area < 0 && store.AddArea(0, L"camsim", &area) != 0) {
        std::fprintf(stderr, "camsim-seed: the area could not be added\n");
        return 1;
    }
    auto device = std::make_unique<DEVICE_INFO>();
    for (int i = 0; i < cameras; ++i) {
        *device = DEVICE_INFO{};
        CopyWide(device->HOST, L"127.0.0.1");
        CopyWide(device->USER, L"admin");
        CopyWide(device->PASS, L"qorbe");
        CopyWide(device->NAME, (L"Camera " + std::to_wstring(i)).c_str());
        device->PORT = basePort + i;
        device->CHNM = 1;
        device->AREA = area;
        int slot = -1;
        if (store.AddDevice(device.get(), &slot) != 0) {
            std::fprintf(stderr, "camsim-seed: camera %d could not be added\n", i);
            return 1;
        }
    }
    SYSTEM_SETTINGS settings = g_SystemSettings;
    settings.DISK[1] = 1;  // D:
    if (store.SaveSystemSettings(&settings, 0) != 0) {
        std::fprintf(stderr, "camsim-seed: the recording drive could not be saved\n");
        return 1;
    }
    // D: is <program folder>/Drives/D unless Config.ini maps it elsewhere.
    std::error_code ignored;
    std::filesystem::create_directories(AppFile("Drives/D"), ignored);
    std::printf("camsim-seed: %d camsim cameras added (127.0.0.1:%d..%d), recording on D:\n", cameras, basePort,
                basePort + cameras - 1);
    return 0;
}
