#pragma once
// The toolkit's own texts (its standard dialogs, the edit menus) in the client's language.
#include <QString>

class QTranslator;

// With the Chinese language file in the program folder, installs the toolkit's Chinese translations from
// `folder` (the toolkit's own translations folder when empty). Without the language file or without
// the translations the toolkit's texts stay English, silently. The installed translator, owned by the
// application, or null.
QTranslator* InstallQtTranslations(const QString& folder = QString());
