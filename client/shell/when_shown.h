#pragma once
// News of the start-up must hold nothing up, yet nobody sees it before the main window is there: it
// waits for that window to show and then goes up without a modal loop.
#include <functional>

class QObject;
class QWidget;

// Calls `call` once `window` has shown: from the event loop after its Show, so that a window the call
// opens lands above it. At once when `window` is null or already visible. Never called when `window`
// or `context` (null: none) goes first.
void CallWhenShown(QWidget* window, QObject* context, std::function<void()> call);
