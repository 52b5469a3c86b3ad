#include "client/settings/param_network_news.h"

#include <QWidget>
#include <algorithm>

#include "client/shell/when_shown.h"

namespace {
constexpr const char* kNoticeKey = "network-write-follows";
}

CFollowNotice::CFollowNotice(QObject* owner) : QObject(owner) {}

CFollowNotice& CFollowNotice::Of(QObject* owner) {
    if (auto* notice = owner->findChild<CFollowNotice*>(QString(), Qt::FindDirectChildrenOnly)) return *notice;
    return *new CFollowNotice(owner);
}

void CFollowNotice::Set(const SettingsContext& ctx, int deviceId, const QString& text, bool open) {
    m_ctx = ctx;
    const auto it = std::find_if(m_parts.begin(), m_parts.end(), [&](const Part& p) { return p.deviceId == deviceId; });
    if (text.isEmpty()) {
        if (it == m_parts.end()) return;
        m_parts.erase(it);
        // Not shown yet: it shows without the part.
        if (m_waiting) return;
        // The notice may still be open with the part: it loses it at once (and goes with the last one).
        if (m_ctx.notices) m_ctx.notices->RedrawNotice(kNoticeKey, Text().toStdString());
        // What is left was shown, and nothing of it is looked for any more: it is not shown again.
        if (std::none_of(m_parts.begin(), m_parts.end(), [](const Part& p) { return p.open; })) m_parts.clear();
        return;
    }
    if (it != m_parts.end())
        *it = {deviceId, text, open};
    else
        m_parts.push_back({deviceId, text, open});
    if (m_waiting) return;
    // The start may still be on its way (the splash, the login, the live view's connects): the news waits
    // for the main window to show, and then holds nothing up.
    m_waiting = true;
    CallWhenShown(qobject_cast<QWidget*>(parent()), this, [this] {
        m_waiting = false;
        Show();
    });
}

QString CFollowNotice::Text() const {
    QStringList parts;
    for (const Part& p : m_parts) parts << p.text;
    return parts.join("\n\n");
}

void CFollowNotice::Show() {
    if (m_parts.empty()) return;
    if (m_ctx.notices)
        m_ctx.notices->UpdateNotice(kNoticeKey, Text().toStdString(), qobject_cast<QWidget*>(parent()));
    if (std::none_of(m_parts.begin(), m_parts.end(), [](const Part& p) { return p.open; })) m_parts.clear();
}
