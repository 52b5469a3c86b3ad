/*
 * Looks up pictures by base name in the program's folder and decodes them afresh on each call, so
 * callers detect failure through a null pixmap.
 */
#include "finder/ui/pictures.h"

#include <QDir>

#include "platform/app_folder.h"

QString FinderPictureFolder() {
    return QString::fromStdString(AppFile("pictures"));
}

QPixmap LoadFinderPicture(const QString& name) {
    QDir dir(FinderPictureFolder());
    for (const QString& file : dir.entryList(QDir::Files))
        if (QFileInfo(file).completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
            return QPixmap(dir.filePath(file));
    return {};
}

bool LoadConnectionPictures(const QString& langCode, QPixmap* router, QPixmap* computer) {
    QString suffix = langCode == "CHS" ? "_cs" : langCode == "CHT" ? "_ct" : langCode == "ENU" ? "_en" : "";
    if (suffix.isEmpty()) return false;
    *router = LoadFinderPicture("connectrouter" + suffix);
    *computer = LoadFinderPicture("connectcomputer" + suffix);
    // False can still leave one of the two pictures loaded; an unlisted code returns earlier with
    // both untouched.
    return !router->isNull() && !computer->isNull();
}
