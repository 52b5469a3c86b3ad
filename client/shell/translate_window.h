#pragma once
// TranslateWindow: translates a window's caption and the texts of its direct children in place (labels,
// buttons, group boxes); edits keep their text, and grandchildren are not visited. Dialogs call it first
// thing when they open.
class QWidget;

void TranslateWindow(QWidget* window);
