// The recording half of the crash test: records channel 1 of the camera on 127.0.0.1:<port> into the
// program folder's D: drive until it is killed. Prints "recording" once the file is open.
// Usage: engine_record_child <program folder> <port> <format: 0 AVI, 1 stream container>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "platform/app_folder.h"
#include "platform/drive_table.h"

int main(int argc, char** argv) {
    if (argc != 4) return 64;
    const std::string folder = argv[1];
    g_AppFolder = folder;
    g_DriveTable.Clear();
    g_DriveTable.Set('D', folder + "/D");
    EngineDeps deps;
    deps.databasePath = folder + "/data.mdb";
    CChannelManager manager(deps);
    g_SystemSettings.SHOWMODE = 0;
    g_SystemSettings.RECTYPE = std::atoi(argv[3]);
    g_SystemSettings.PREREC = 1;
    g_SystemSettings.RECLEN = 60;
    DEVICE_INFO& d = g_DeviceTable[0];
    CopyWide(d.HOST, L"127.0.0.1");
    CopyWide(d.USER, L"admin");
    CopyWide(d.PASS, L"secret");
    d.PORT = std::atoi(argv[2]);
    d.CHNM = 1;
    d.channels[0].loaded = 1;
    if (manager.ConnectChannel(0, 0) != 0) return 2;
    auto waitFor = [](auto done) {
        for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    const std::shared_ptr<CRecordWriter> w = manager.RecordWriter(0);
    if (!waitFor([&] { return w->QueuedFrames() > 0; })) return 3;
    g_RecordDrive = 1;
    if (manager.StartRecordNow(0, 0, 1, SecondOfDay(EngineNow()), kRecordManual) != 0) return 4;
    if (!waitFor([&] { return w->IsFileOpen(); })) return 5;
    std::printf("recording\n");
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
