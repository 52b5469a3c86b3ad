#pragma once
// The finder's pictures, drawn at build time into the program folder's "pictures" folder.
#include <QPixmap>
#include <QString>

#include "finder/finder_lang.h"

// A picture by name (without extension, any case): "logo", "socketlights", "devicelabel",
// "connectrouter_en", ... A missing file gives a null pixmap.
QPixmap LoadFinderPicture(const QString& name);
// The pair of connection pictures for a language code ("ENU", "CHS", "CHT"); any other code loads none.
bool LoadConnectionPictures(const QString& langCode, QPixmap* router, QPixmap* computer);
QString FinderPictureFolder();
