/*
 * Keeps at most one application-wide translator: the old one is removed before the new one loads,
 * so a failed switch leaves neither installed.
 */
#include "finder/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

bool UseQtTranslations(TFinderLang lang, const QString& folder) {
    // QPointer turns null when the application deletes its child, so a later call never deletes it
    // twice.
    static QPointer<QTranslator> installed;  // owned by the application
    if (!QCoreApplication::instance()) return false;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (lang == TFinderLang::ENU) return true;
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(lang == TFinderLang::CHT ? "qtbase_zh_TW" : "qtbase_zh_CN", from) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}
