/*
 * Sets up a centred, word-wrapped label with white text that stays hidden until ShowAt gives it a
 * place.
 */
#include "client/liveview/full_screen_hint.h"

#include "client/shell/controls/control_texts.h"

namespace liveview {

CFullScreenHint::CFullScreenHint(QWidget* page) : QLabel(page) {
    setText(ControlText("The video is in full screen: click this page's tab above to bring it back."));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    hide();
}

void CFullScreenHint::ShowAt(const QRect& place) {
    setGeometry(place);
    show();
    // Lifts the label above sibling widgets that cover the same area.
    raise();
}

}  // namespace liveview
