#pragma once
// Real sound through Qt Multimedia: the players' sound out, the microphone and the alarm-sound player.
//
// Needs a QCoreApplication (the GUI's QApplication will do) for as long as sound is used; all Qt audio
// objects live on one shared audio thread that stops when the application is destroyed. Without an
// application or without a default device everything falls back to silence: Write discards,
// PlaySync and Start return false at once.
#include <memory>

#include "client/engine/engine_apis.h"
#include "sdk/qvplayer/qvplayer.h"

// Makes every player created from now on play its sound through the default output device.
void InstallQtAudio();

// A sound out for one player (16-bit mono PCM at 8000 Hz), for QVP_SetAudioOutFactory. The caller owns it.
IQvAudioOut* NewQtAudioOut();
std::unique_ptr<IPcmSource> NewQtPcmSource();
std::unique_ptr<ISoundPlayer> NewQtSoundPlayer();
