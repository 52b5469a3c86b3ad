#include "client/shell/controls/message_box_layout.h"

MessageBoxLayout LayoutMessageBox(int textWidth, bool withCancel) {
    MessageBoxLayout l;
    l.width = withCancel ? 200 : 100;
    if (textWidth + 20 > l.width) l.width = textWidth + 20;  // never cut the message
    const int w = l.width;
    l.text = {3, 40, w - 9, 25};
    l.caption = {5, 6, w - 40, 25};
    if (withCancel) {
        l.ok = {w / 2 - 85, 70, 80, 25};
        l.cancel = {w / 2 + 5, 70, 80, 25};
    } else {
        l.ok = {(w - 80) / 2, 70, 80, 25};
    }
    return l;
}
