#include "client/shell/controls/skin_progress.h"

#include <QPainter>

#include "client/shell/controls/skin_resources.h"

CSkinProgressCtrl::CSkinProgressCtrl(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
}

void CSkinProgressCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fromColorRef(g_SkinDialogColor));
    const int lower = minimum(), upper = maximum(), pos = value();
    // Measured from the lower end, so that a range not starting at 0 still fills from empty to full.
    if (pos > lower && upper > lower) {
        const int w = int(double(pos - lower) / (upper - lower) * width());
        p.fillRect(QRect(0, 0, w, height()), SkinContrastColor(g_SkinControlColor, g_SkinDialogColor));
    }
}
