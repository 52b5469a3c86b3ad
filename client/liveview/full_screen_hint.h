#pragma once
// The line a page shows where its panes were while they fill a screen of their own: the main window can
// be brought in front of them, and then only this says how to get them back.
#include <QLabel>

namespace liveview {

class CFullScreenHint : public QLabel {
  public:
    // Hidden until the panes go.
    explicit CFullScreenHint(QWidget* page);
    // The panes left `place` of the page for a screen of their own.
    void ShowAt(const QRect& place);
};

}  // namespace liveview
