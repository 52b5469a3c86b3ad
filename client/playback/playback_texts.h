#pragma once
// The playback windows' texts: the text table's entry, or the language file's translation of a text the
// table does not hold.
#include <QString>

QString PbText(const char* english);

// What the page says of a file's disk and of a file's state.
inline constexpr const char* kDiskNotAnsweringText = "The file's disk does not answer!";
inline constexpr const char* kFileEmptyText = "The file is damaged or empty!";
inline constexpr const char* kFileDamagedText = "Part of this file is damaged; the rest plays.";
// FILE mode's search, for a drive that did not answer ("%1": its letter).
inline constexpr const char* kDriveSilentText = "Drive %1 did not answer: its files are not listed.";
