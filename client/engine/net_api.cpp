// INetApi over libTunmar.
#include "client/engine/engine_apis.h"
#include "sdk/tunmar/tunmar.h"

namespace {

// Passes each call straight to its TM_ function and returns the library's result unchanged. It has
// no fields, so the shared instance adds no state or locking of its own.
class CTunmarApi : public INetApi {
  public:
    int Login(NetHandle* out, const char* user, const char* password, const char* host,
              uint16_t port) override {
        // The handle goes through a local that starts at 0 and is copied out whatever the result,
        // so a failed login leaves 0 in *out unless the library wrote something else. The caller's
        // pointer must not be null.
        TM_HANDLE h = 0;
        const int r = TM_Login(&h, user, password, host, port);
        *out = h;
        return r;
    }
    int Destroy(NetHandle h) override { return TM_Destroy(h); }
    int StartStream(NetHandle h, const NET_STREAM_REQUEST& r) override {
        // The mode is narrowed to one byte, which the modes in use, 7 and 3, fit. The request is a
        // local, so the pointer given to the library is good only until this method returns.
        const TM_STREAM_REQUEST req{r.channel, r.stream, r.reserved, static_cast<uint8_t>(r.mode)};
        return TM_StartStream(h, &req);
    }
    int StopStream(NetHandle h) override { return TM_StopStream(h); }
    int SetEventCallback(NetHandle h, NetEventFn cb, intptr_t user) override {
        // No cast here or in the other two setters: a callback type that differed from the
        // library's would fail to compile.
        return TM_SetEventCallback(h, cb, user);
    }
    int SetStreamCallback(NetHandle h, NetStreamFn cb, intptr_t user) override {
        return TM_SetStreamCallback(h, cb, user);
    }
    int SetAlarmCallback(NetHandle h, NetAlarmFn cb, intptr_t user) override {
        return TM_SetAlarmCallback(h, cb, user);
    }
    int SetConfig(NetHandle h, int c, const void* d, int l) override { return TM_SetConfig(h, c, d, l); }
    int GetConfig(NetHandle h, int c, void* b, int l) override { return TM_GetConfig(h, c, b, l); }
    int PtzMove(NetHandle h, int code, int speed) override { return TM_PtzMove(h, code, speed); }
    int PtzPreset(NetHandle h, int code, int preset) override { return TM_PtzPreset(h, code, preset); }
    int PtzSwitch(NetHandle h, int code) override { return TM_PtzSwitch(h, code); }
    int PtzSetting(NetHandle h, int code, int value) override { return TM_PtzSetting(h, code, value); }
    int SendSerial(NetHandle h, const void* d, int l) override { return TM_SendSerial(h, d, l); }
    int OpenTalk(NetHandle h, int mode) override { return TM_OpenTalk(h, mode); }
    int CloseTalk(NetHandle h) override { return TM_CloseTalk(h); }
    int SendTalk(NetHandle h, const void* f, int l, int64_t t) override { return TM_SendTalk(h, f, l, t); }
};

}  // namespace

// The first call creates the adapter, and the language makes that happen once even if several
// threads call together.
INetApi* DefaultNetApi() {
    // Never destroyed: when the process exits without closing its channels (the window system went
    // away), their threads may still call it while static objects are torn down.
    static auto* const api = new CTunmarApi;
    return api;
}
