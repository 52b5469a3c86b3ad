/*
 * Turns a measured text size into the rectangles of one message box by plain arithmetic, touching
 * no widgets.
 */
#include "client/shell/controls/message_box_layout.h"

MessageBoxLayout LayoutMessageBox(int textWidth, bool withCancel, int textHeight) {
    MessageBoxLayout l;
    l.width = withCancel ? 200 : 100;
    if (textWidth + 20 > l.width) l.width = textWidth + 20;  // never cut the message
    const int more = textHeight > 25 ? textHeight - 25 : 0;  // nor its further lines
    l.height += more;
    const int w = l.width, buttonY = 70 + more;
    l.text = {3, 40, w - 9, 25 + more};
    l.caption = {5, 6, w - 40, 25};
    // With w = 200, OK spans 15 to 95 and Cancel 105 to 185, leaving 10 pixels between them around
    // the middle.
    if (withCancel) {
        l.ok = {w / 2 - 85, buttonY, 80, 25};
        l.cancel = {w / 2 + 5, buttonY, 80, 25};
    } else {
        l.ok = {(w - 80) / 2, buttonY, 80, 25};
    }
    return l;
}
