/*
 * Gives the live panels their shared helpers: translated text, the selected channel, the rights
 * checks and skinned buttons. Most of them work on a PanelContext the caller passes in and cope
 * with its null members by returning nothing, false or doing nothing. The bitmap cache is the
 * state kept here.
 */
#include "client/liveview/panel_common.h"

#include <map>
#include <mutex>

#include "client/engine/channel_manager.h"
#include "client/liveview/ptz_commands.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/current_user.h"
#include "client/shell/shell_interfaces.h"
#include "client/shell/ui_text.h"

namespace liveview {

QString PanelText(const char* english) {
    if (!english || !*english) return QString();
    return QString::fromStdString(g_UiText ? g_UiText->Lookup(english) : TranslateText(english));
}

std::optional<ChannelRef> SelectedChannel(const PanelContext& ctx) {
    if (!ctx.engine || !ctx.selectedPane) return std::nullopt;
    const int pane = ctx.selectedPane();
    if (pane < 0 || pane >= kLiveSlots) return std::nullopt;
    return DecodeChannelKey(ctx.engine->GetSlotChannel(pane));
}

bool CheckLiveRight(const PanelContext& ctx) {
    return ctx.rights && ctx.rights->CheckUserRight(kRightLiveView);
}

bool PressAllowed(const PanelContext& ctx) {
    // Read before CheckLiveRight, which may log a user in; read afterwards, a press that opened
    // the login would look like an ordinary one.
    const bool prompts = !g_CurrentUser.LoggedIn();
    return PtzMayAct(CheckLiveRight(ctx), prompts);
}

bool ReleaseAllowed(const PanelContext& ctx) {
    // The login test comes first, so the rights check, which could prompt, is not reached while
    // nobody is logged in.
    return g_CurrentUser.LoggedIn() && CheckLiveRight(ctx);
}

bool LoggedInWithLiveRight() {
    // The login state and the level come from one copy, so a change of user cannot mix the two.
    const CURRENT_USER user = g_CurrentUser.Get();
    return user.LoggedIn() && LevelGrants(user.level, kRightLiveView);
}

QImage PanelBitmap(int resourceId) {
    static std::mutex lock;
    static std::map<int, QImage> loaded;
    std::lock_guard guard(lock);
    auto it = loaded.find(resourceId);
    // Whatever the load returns is kept, a null picture included, so an id is loaded once; the
    // button makers test for null.
    if (it == loaded.end()) it = loaded.emplace(resourceId, LoadSkinBitmap(resourceId)).first;
    return it->second;
}

CSkinButton* MakeSkinButton(QWidget* parent, int id, int resourceId, const char* tooltip) {
    auto* b = new CSkinButton(parent);
    b->setObjectName(QString::number(id));
    const QImage bitmap = PanelBitmap(resourceId);
    if (!bitmap.isNull()) b->SetBitmap(bitmap);
    if (tooltip) b->SetTooltipText(PanelText(tooltip));
    return b;
}

CSkinButton* MakeTextButton(QWidget* parent, int id, const QImage& bitmap, const QString& caption) {
    auto* b = new CSkinButton(caption, parent);
    b->setObjectName(QString::number(id));
    // Stretched: the panels lay these buttons out wider or narrower than the shared pictures.
    if (!bitmap.isNull()) b->SetBitmap(bitmap, CSkinButton::kKeepPosition, CSkinButton::kKeepPosition, 0, 1);
    b->SetTextColor(0xFFFFFF);
    return b;
}

void PanelMessage(const PanelContext& ctx, const char* english) {
    if (ctx.messages) ctx.messages->ShowMessageBox(PanelText(english).toStdString(), "", false);
}

}  // namespace liveview
