// Builds without the network library: every call fails.
#include "client/engine/engine_apis.h"

namespace {
// Callbacks are refused and not kept, so none of them ever runs in such a build.
class CNoNetApi : public INetApi {
  public:
    // The handle is set to 0 as well as failing, so a caller that looks at it finds no leftover
    // value.
    int Login(NetHandle* out, const char*, const char*, const char*, uint16_t) override {
        *out = 0;
        return -1;
    }
    int Destroy(NetHandle) override { return -1; }
    int StartStream(NetHandle, const NET_STREAM_REQUEST&) override { return -1; }
    int StopStream(NetHandle) override { return -1; }
    int SetEventCallback(NetHandle, NetEventFn, intptr_t) override { return -1; }
    int SetStreamCallback(NetHandle, NetStreamFn, intptr_t) override { return -1; }
    int SetAlarmCallback(NetHandle, NetAlarmFn, intptr_t) override { return -1; }
    int SetConfig(NetHandle, int, const void*, int) override { return -1; }
    // The buffer is left as it was; only the result tells the caller that nothing was read.
    int GetConfig(NetHandle, int, void*, int) override { return -1; }
    int PtzMove(NetHandle, int, int) override { return -1; }
    int PtzPreset(NetHandle, int, int) override { return -1; }
    int PtzSwitch(NetHandle, int) override { return -1; }
    int PtzSetting(NetHandle, int, int) override { return -1; }
    int SendSerial(NetHandle, const void*, int) override { return -1; }
    int OpenTalk(NetHandle, int) override { return -1; }
    int CloseTalk(NetHandle) override { return -1; }
    int SendTalk(NetHandle, const void*, int, int64_t) override { return -1; }
};
}  // namespace

// Defines the same function as net_api.cpp, so a build links one of the two files, and callers
// need no change.
INetApi* DefaultNetApi() {
    static CNoNetApi api;
    return &api;
}
