/*
 * Asks g_UiText for the text, or TranslateText while that pointer is null.
 */
#include "client/playback/playback_texts.h"

#include "client/shell/ui_text.h"

QString PbText(const char* english) {
    return QString::fromStdString(g_UiText ? g_UiText->Lookup(english) : TranslateText(english));
}
