// What the live view's panels, pop-ups and dialogs share: how they reach the engine, the rights check
// and the page, the target channel of the selected pane, translated texts and their skin pictures.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

#include "client/liveview/channel_key.h"

class CChannelManager;
class CSkinButton;
class IMessages;
class IRights;
class QWidget;

namespace liveview {

class PtzSender;

struct PanelContext {
    CChannelManager* engine = nullptr;
    IRights* rights = nullptr;
    IMessages* messages = nullptr;
    PtzSender* ptz = nullptr;              // the page's ordered PTZ sender
    std::function<int()> selectedPane;     // the live-view page's selected pane, -1 for none
};

// The translated text of an English UI text key.
QString PanelText(const char* english);

// The channel shown in the page's selected pane; nothing when no pane is selected, the pane shows no
// channel or the key is out of range.
std::optional<ChannelRef> SelectedChannel(const PanelContext& ctx);

// Right 6 (live-view operations), asking for a login when nobody is logged in.
bool CheckLiveRight(const PanelContext& ctx);
// A PTZ press: the check runs (opening the login when nobody is logged in), but a press that had to
// open the login sends nothing, since its release happened inside the login and no stop would follow.
bool PressAllowed(const PanelContext& ctx);
// A release: right 6 for a logged-in user; never opens the login.
bool ReleaseAllowed(const PanelContext& ctx);
// The pop-ups' zone control: the logged-in user's level holds right 6 (no check, no prompt).
bool LoggedInWithLiveRight();

// One of the skin library's bitmaps by resource id (loaded once, shared).
QImage PanelBitmap(int resourceId);
// A skinned button with control id `id`, drawn from skin bitmap `resourceId`, with a translated tooltip.
CSkinButton* MakeSkinButton(QWidget* parent, int id, int resourceId, const char* tooltip);
// A push button with a shared skin bitmap and a white caption.
CSkinButton* MakeTextButton(QWidget* parent, int id, const QImage& bitmap, const QString& caption);

// Shows a refusal through the context's message box (empty caption, OK only).
void PanelMessage(const PanelContext& ctx, const char* english);

}  // namespace liveview
