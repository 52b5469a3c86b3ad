// Builds without the player library: every call fails.
#include "client/engine/engine_apis.h"

namespace {
// Overrides just what the interface leaves pure. The file methods keep its defaults, which also
// return -1, and FileReleaser stays null, so disk recycling finds no player files to close here.
class CNoPlayerApi : public IPlayerApi {
  public:
    // Clears the handle before failing, so the caller is not left with an uninitialised one.
    int Create(PlayerHandle* out) override {
        *out = 0;
        return -1;
    }
    int Destroy(PlayerHandle) override { return -1; }
    int SetWindow(PlayerHandle, PaneWindow) override { return -1; }
    int SetDrawCallback(PlayerHandle, PlayerDrawFn, intptr_t) override { return -1; }
    int SetMessageCallback(PlayerHandle, PlayerMessageFn, intptr_t) override { return -1; }
    int OpenStream(PlayerHandle, const STREAM_INFO&) override { return -1; }
    int Play(PlayerHandle) override { return -1; }
    int ResetStream(PlayerHandle) override { return -1; }
    int Stop(PlayerHandle) override { return -1; }
    int SetPictureSize(PlayerHandle, int, int) override { return -1; }
    int InputVideo(PlayerHandle, const uint8_t*, int, int, uint32_t) override { return -1; }
    int InputAudio(PlayerHandle, const uint8_t*, int, uint32_t) override { return -1; }
    int HidePicture(PlayerHandle) override { return -1; }
    int DropPicture(PlayerHandle) override { return -1; }
    int SetDecoding(PlayerHandle, int) override { return -1; }
    int SetMute(PlayerHandle, int, int) override { return -1; }
    // Unlike the default GetState, GetRate and GetTimes, this leaves the output unwritten, as do
    // GetVolume and ReadParam: a caller must check the result or set the variable first.
    int GetMute(PlayerHandle, int, int*) override { return -1; }
    int SetVolume(PlayerHandle, int, int, int) override { return -1; }
    int GetVolume(PlayerHandle, int, int*) override { return -1; }
    int SnapshotBmp(PlayerHandle, const char*) override { return -1; }
    int SnapshotJpeg(PlayerHandle, const char*, int) override { return -1; }
    int ToggleAutoAdjust(PlayerHandle) override { return -1; }
    int GetAutoAdjust(PlayerHandle) override { return -1; }
    int SetDisplayRegion(PlayerHandle, int, int, int, int, int) override { return -1; }
    int ReadParam(PlayerHandle, int, int32_t*) override { return -1; }
    // Null means no encoder state, so a caller must be ready for it.
    void* NewEncoderState() override { return nullptr; }
    // Nothing to free, since NewEncoderState allocates nothing.
    void FreeEncoderState(void*) override {}
    int EncReset(void*, int) override { return -1; }
    // Writes nothing to the output frame, so its contents must not be used after the -1.
    int EncodeFrame(void*, const int16_t*, uint8_t*, int) override { return -1; }
};
}  // namespace

// Replaces the definition in player_api.cpp, so a build links one or the other.
IPlayerApi* DefaultPlayerApi() {
    static CNoPlayerApi api;
    return &api;
}
