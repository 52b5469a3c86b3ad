#pragma once
// The toolkit's own texts (the buttons of message boxes, the save dialog, the edit menus) in the
// finder's language, which the user may switch while the program runs.
#include <QString>

#include "finder/finder_lang.h"

// Chinese installs Qt's simplified or traditional Chinese translations from `folder` (Qt's own
// translations folder when empty) in place of any installed before; English removes them. Without
// the translations the toolkit's texts stay English, silently. True when the toolkit now speaks `lang`.
bool UseQtTranslations(TFinderLang lang, const QString& folder = QString());
