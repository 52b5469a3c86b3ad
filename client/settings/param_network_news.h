#pragma once
// The news of the cameras looked for after network writes: one notice per owner (the main window), with a
// part per camera that says what became of it. The notice changes as each camera is found; it shows only
// once the owner's window shows, and waits for nobody.
#include <QObject>
#include <QString>
#include <vector>

#include "client/settings/settings_hooks.h"

class CFollowNotice : public QObject {
    Q_OBJECT

  public:
    // The notice of `owner`, made the first time it is asked for; it goes with the owner.
    static CFollowNotice& Of(QObject* owner);
    // Device `deviceId`'s part becomes `text` (an empty text removes it); `open`: its camera is still
    // looked for. Once no part is open and the notice has said so, the parts are done with: later news
    // starts a new notice.
    void Set(const SettingsContext& ctx, int deviceId, const QString& text, bool open);
    // The parts, a blank line between them.
    QString Text() const;

  private:
    explicit CFollowNotice(QObject* owner);
    void Show();

    struct Part {
        int deviceId = -1;
        QString text;
        bool open = false;
    };
    std::vector<Part> m_parts;
    SettingsContext m_ctx;
    bool m_waiting = false;  // for the owner's window to show
};
