#pragma once
// The one thread that owns every Qt audio object of the program (sinks, sources, their devices). It runs
// an event loop, starts on first use and stops when the QCoreApplication is destroyed. Without a
// QCoreApplication there is no audio thread and every caller falls back to silence.
#include <QAudioDevice>
#include <functional>

// Runs `fn` on the audio thread and waits until it has run; on the audio thread itself it runs at once.
// False, with `fn` not run, when there is no audio thread.
bool RunOnAudioThread(const std::function<void()>& fn);
bool IsAudioThread();

// The default devices, looked up on the audio thread; null without an application or a device.
QAudioDevice DefaultAudioOutput();
QAudioDevice DefaultAudioInput();
