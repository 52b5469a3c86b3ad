#pragma once
// Where the message box puts its parts for a message of a given text size: one line keeps the box's
// fixed 105-pixel height; each further line makes the text taller and moves the buttons down.
#include "client/shell/controls/geometry_types.h"

struct MessageBoxLayout {
    int width = 0;
    int height = 105;
    CtlRect text;     // the message, centred
    CtlRect caption;  // in the caption strip, left-aligned
    CtlRect ok;
    CtlRect cancel;   // empty without Cancel
};

MessageBoxLayout LayoutMessageBox(int textWidth, bool withCancel, int textHeight = 0);
