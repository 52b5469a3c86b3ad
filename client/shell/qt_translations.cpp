/*
 * Loads the toolkit's Chinese texts into the running application, but only when the client's own
 * language file exists.
 */
#include "client/shell/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <filesystem>

#include "client/shell/ui_text.h"

QTranslator* InstallQtTranslations(const QString& folder) {
    std::error_code ec;
    if (!QCoreApplication::instance() || !std::filesystem::exists(LanguageFilePath(), ec)) return nullptr;
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // A failed load skips the install, so the translator deleted here is not in use by the
    // application.
    if (!translator->load("qtbase_zh_CN", from) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}
