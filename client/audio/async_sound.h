#pragma once
// Sound Test's player: plays a WAVE file without waiting for it; a new sound, Stop or the player's end
// cuts the one still playing. A missing or unreadable file (or no sound device) plays nothing.
#include <memory>
#include <string>

class IAsyncSoundPlayer {
  public:
    virtual ~IAsyncSoundPlayer() = default;
    virtual void Play(const std::string& wavPath) = 0;
    virtual void Stop() = 0;
};

// Through Qt Multimedia on the shared audio thread (see qt_audio.h).
std::unique_ptr<IAsyncSoundPlayer> NewQtAsyncSoundPlayer();
