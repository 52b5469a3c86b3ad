#pragma once
// The playback windows' texts: the text table's entry, or the language file's translation of a text the
// table does not hold.
#include <QString>

QString PbText(const char* english);
