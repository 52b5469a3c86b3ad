/*
 * Implements IPlayerApi without decoding or drawing. File, sound and snapshot calls go through
 * Call, which appends a text to calls and returns a result; a test reads calls and opened
 * afterwards, or presets state, rate, pauseResult and snapshotResult. Play, Pause, Stop and
 * OpenFile also move the state that GetState reports, so the code under test sees its own calls
 * take effect.
 */
#pragma once
// A player that plays nothing: it records every file call and lets a test script the states.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "client/engine/engine_apis.h"
#include "client/playback/playback_session.h"

// Records every file call; states are scripted per player. Opening a path holding "missing" fails as a
// file that is gone, one holding "empty" as a file with no whole frame.
class FakeFilePlayer : public IPlayerApi {
  public:
    // In call order over all players; the handle is not part of the text.
    std::vector<std::string> calls;
    std::map<PlayerHandle, int> state;
    // Kept until the next SetRate: neither OpenFile nor Stop resets it.
    std::map<PlayerHandle, int> rate;
    std::vector<std::pair<std::string, int>> opened;  // local path, start percent
    // One slot for all players: the last SetMessageCallback wins. A test can call messageFn with
    // messageUser to send a player message.
    PlayerMessageFn messageFn = nullptr;
    intptr_t messageUser = 0;
    PlayerHandle next = 0;
    // Nonzero makes Pause fail and leave the state as it was; the call is still recorded.
    int pauseResult = 0;
    int snapshotResult = 0;

    // Handles count up from 1 and are not reused, so they stay distinct keys in state and rate.
    int Create(PlayerHandle* out) override {
        *out = ++next;
        calls.push_back("create");
        return 0;
    }
    int Destroy(PlayerHandle) override { return Call("destroy"); }
    int SetWindow(PlayerHandle, PaneWindow) override { return 0; }
    int SetDrawCallback(PlayerHandle, PlayerDrawFn, intptr_t) override { return 0; }
    int SetMessageCallback(PlayerHandle, PlayerMessageFn cb, intptr_t user) override {
        messageFn = cb, messageUser = user;
        return 0;
    }
    // Streams are refused; this player opens files only.
    int OpenStream(PlayerHandle, const STREAM_INFO&) override { return -1; }
    int Play(PlayerHandle p) override {
        state[p] = kPlayerPlaying;
        return Call("play");
    }
    int ResetStream(PlayerHandle) override { return 0; }
    int Stop(PlayerHandle p) override {
        state[p] = 0;
        return Call("stop");
    }
    int SetPictureSize(PlayerHandle, int, int) override { return 0; }
    int InputVideo(PlayerHandle, const uint8_t*, int, int, uint32_t) override { return 0; }
    int InputAudio(PlayerHandle, const uint8_t*, int, uint32_t) override { return 0; }
    int HidePicture(PlayerHandle) override { return 0; }
    int DropPicture(PlayerHandle) override { return 0; }
    int SetDecoding(PlayerHandle, int) override { return 0; }
    // GetMute keeps answering 0 whatever is set here.
    int SetMute(PlayerHandle, int, int m) override { return Call("mute " + std::to_string(m)); }
    int GetMute(PlayerHandle, int, int* m) override {
        *m = 0;
        return 0;
    }
    // Records one of the two levels; GetVolume does not follow it.
    int SetVolume(PlayerHandle, int, int l, int) override { return Call("volume " + std::to_string(l)); }
    int GetVolume(PlayerHandle, int, int* v) override {
        *v = 64224;  // 98 %
        return 0;
    }
    // Only the path is recorded; no picture is written to disk.
    int SnapshotBmp(PlayerHandle, const char* path) override {
        return Call(std::string("bmp ") + path, snapshotResult);
    }
    int SnapshotJpeg(PlayerHandle, const char* path, int) override {
        return Call(std::string("jpg ") + path, snapshotResult);
    }
    int ToggleAutoAdjust(PlayerHandle) override { return 0; }
    int GetAutoAdjust(PlayerHandle) override { return 0; }
    int SetDisplayRegion(PlayerHandle, int l, int t, int r, int b, int reset) override {
        return Call("region " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " +
                    std::to_string(b) + " " + std::to_string(reset));
    }
    int ReadParam(PlayerHandle, int, int32_t*) override { return -1; }
    void* NewEncoderState() override { return nullptr; }
    void FreeEncoderState(void*) override {}
    int EncReset(void*, int) override { return -1; }
    int EncodeFrame(void*, const int16_t*, uint8_t*, int) override { return -1; }

    int OpenFile(PlayerHandle p, const char* path, int start) override {
        // Noted before the outcome is decided, so failed opens are in the list too.
        opened.emplace_back(path, start);
        // The whole path is searched, folders included, and "missing" is tested before "empty". A
        // failed open leaves the state alone.
        if (std::string(path).find("missing") != std::string::npos)
            return Call("open failed", kPlayerFileMissing);
        if (std::string(path).find("empty") != std::string::npos)
            return Call("open failed", kPlayerFileEmpty);
        // A freshly opened file is not playing yet: Play has to follow.
        state[p] = 0;
        return Call("open");
    }
    int Pause(PlayerHandle p) override {
        if (pauseResult == 0) state[p] = kPlayerPaused;
        return Call("pause", pauseResult);
    }
    int CloseFile(PlayerHandle) override { return Call("close"); }
    int Seek(PlayerHandle, int percent) override { return Call("seek " + std::to_string(percent)); }
    int StepFrame(PlayerHandle) override { return Call("step"); }
    // A handle without an entry reads as 0, since operator[] adds a zero for it; GetRate works the
    // same way.
    int GetState(PlayerHandle p, int, int* s) override {
        *s = state[p];
        return 0;
    }
    int GetRate(PlayerHandle p, int* r) override {
        *r = rate[p];
        return 0;
    }
    int SetRate(PlayerHandle p, int r) override {
        rate[p] = r;
        return Call("rate " + std::to_string(r));
    }

    // Matches the whole text: Count("open") leaves out "open failed", and a seek must be given
    // with its percent, as in "seek 50".
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

  private:
    // Records the call even when the result reports a failure.
    int Call(const std::string& what, int result = 0) {
        calls.push_back(what);
        return result;
    }
};
