#pragma once
// Without a desktop (QT_QPA_PLATFORM=offscreen) the client gets a screen it accepts: the platform's own
// is smaller than 1024 x 768.
#include <string>

// Writes the screen file into the per-user runtime folder and points QT_QPA_PLATFORM at it. Returns the
// file, which the caller removes once the application object has read it; empty when the platform is
// not the offscreen one or the file could not be written.
std::string GiveOffscreenAScreen();
