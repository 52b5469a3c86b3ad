#include "client/shell/controls/control_texts.h"

namespace {
ControlTextLookup g_lookup = nullptr;  // UI thread only, set once at start-up
}

void SetControlTextLookup(ControlTextLookup lookup) {
    g_lookup = lookup;
}

QString ControlText(const char* english) {
    const QString key = QString::fromUtf8(english);
    return g_lookup ? g_lookup(key) : key;
}
