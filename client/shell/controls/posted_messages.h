#pragma once
// Numbers of the window messages the controls post. Messages to a control's parent are queued
// signals named after them; a message whose target and number the caller chooses (the skinned
// button's press and release notification) is posted as a CPostedMessageEvent.
#include <QEvent>
#include <cstdint>

inline constexpr unsigned WM_LBUTTONDOWN = 0x201;
inline constexpr unsigned WM_LBUTTONUP = 0x202;
inline constexpr unsigned WM_CALENDAR_CHANGED = 0x465;
inline constexpr unsigned WM_PTZ_BUTTON = 0x658;
inline constexpr unsigned WM_TREE_DROP = 0xFB8;
inline constexpr unsigned WM_SLIDER_MOVING = 0x28D1;
inline constexpr unsigned WM_SLIDER_MOVED = 0x28D2;

class QObject;

class CPostedMessageEvent : public QEvent {
public:
    CPostedMessageEvent(unsigned message, uintptr_t wParam, intptr_t lParam)
        : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}
    static QEvent::Type EventType();

    const unsigned message;
    const uintptr_t wParam;
    const intptr_t lParam;
};

// Queues the message for `target`; it is dropped when the target is gone before it runs.
void PostMessageTo(QObject* target, unsigned message, uintptr_t wParam, intptr_t lParam);
