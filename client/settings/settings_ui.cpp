/*
 * Connects the settings pages to the running client and builds their device trees.
 * DefaultSettingsContext supplies the hooks for messages, notices, modal dialogs and live view;
 * the message helpers take a context and go through whichever hooks it holds, so a page behaves
 * the same with replaced ones. The tree helpers share one convention: the number in an item's user
 * role tells areas from devices, with kDeviceItemBase as the border.
 */
#include "client/settings/settings_ui.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>
#include <map>
#include <vector>

#include "client/engine/channel_manager.h"
#include "client/shell/controls/message_box.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/ui_text.h"
#include "platform/app_folder.h"

namespace {

class CBoxMessages : public IMessages {
  public:
    bool ShowMessageBox(const std::string& text, const std::string& caption, bool withCancel) override {
        return ::ShowMessageBox(QString::fromStdString(text), QString::fromStdString(caption), withCancel);
    }
};

class CBoxNotices : public INotices {
  public:
    void ShowNotice(const std::string& text, QWidget* over) override {
        ShowMessageNotice(QString::fromStdString(text), QString(), over ? over : QApplication::activeWindow());
    }
    void UpdateNotice(const std::string& key, const std::string& text, QWidget* over) override {
        // Operator [] adds a null entry for a new key, and the QPointer turns null when its box is
        // deleted. A new, closed or deleted box therefore all lead to the same path below, which
        // stores the new box under the key through this reference.
        QPointer<CMessageBoxDlg>& box = m_open[key];
        if (box && box->isVisible()) {
            UpdateMessageNotice(*box, QString::fromStdString(text));
            return;
        }
        box = ShowMessageNotice(QString::fromStdString(text), QString(),
                                over ? over : QApplication::activeWindow());
    }
    void RedrawNotice(const std::string& key, const std::string& text) override {
        const auto it = m_open.find(key);
        // Unlike UpdateNotice, this never opens a box: a key that is unknown or whose box was
        // closed is ignored.
        if (it == m_open.end() || !it->second || !it->second->isVisible()) return;
        // An empty text closes the box, so it cannot be used to blank one.
        if (text.empty())
            it->second->reject();
        else
            UpdateMessageNotice(*it->second, QString::fromStdString(text));
    }

  private:
    std::map<std::string, QPointer<CMessageBoxDlg>> m_open;
};

class CExecRunner : public IDialogRunner {
  public:
    int RunModal(QDialog& dialog) override { return dialog.exec(); }
};

class CEngineLiveView : public ILiveViewHooks {
  public:
    bool IsGroupSwitching() override { return false; }
    // Returns -1 whether or not a channel manager exists.
    int CloseChannel(int slot, int channel) override {
        if (g_ChannelManager) g_ChannelManager->DisconnectChannel(slot, channel);
        return -1;
    }
    // Channels are opened by the live view, which installs its own hooks.
    void OpenChannel(int, int, int) override {}
    void OpenStartupChannels(int) override {}
};

void Collect(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& out) {
    // The item goes in before its children, which gives AllItems the display order from top to
    // bottom.
    out.push_back(item);
    for (int i = 0; i < item->childCount(); ++i) Collect(item->child(i), out);
}

}  // namespace

SettingsContext& DefaultSettingsContext() {
    static CBoxMessages messages;
    static CBoxNotices notices;
    static CExecRunner runner;
    static CEngineLiveView liveView;
    static SettingsContext ctx;
    // Assigned on each call because the context is static while g_ChannelManager may be set or
    // replaced later. The hooks below are filled only when null, so one that a caller put into the
    // returned reference stays.
    ctx.store = g_ChannelManager;
    if (!ctx.messages) ctx.messages = &messages;
    if (!ctx.notices) ctx.notices = &notices;
    if (!ctx.dialogs) ctx.dialogs = &runner;
    if (!ctx.liveView) ctx.liveView = &liveView;
    return ctx;
}

QString Tx(const char* english) {
    // Null and empty keys skip the lookup, so the default caption "" stays empty.
    if (!english || !*english) return QString();
    return QString::fromStdString(g_UiText ? g_UiText->Lookup(english) : TranslateText(english));
}

QString FromWide(const std::wstring& text) {
    return QString::fromStdWString(text);
}

std::wstring ToWide(const QString& text) {
    return text.toStdWString();
}

bool Message(const SettingsContext& ctx, const char* english, const char* caption, bool withCancel) {
    return MessageText(ctx, Tx(english), caption, withCancel);
}

bool MessageText(const SettingsContext& ctx, const QString& text, const char* caption, bool withCancel) {
    // With no message hook the answer is false, the same as a box not closed with OK.
    if (!ctx.messages) return false;
    return ctx.messages->ShowMessageBox(text.toStdString(), Tx(caption).toStdString(), withCancel);
}

void NoticeText(const SettingsContext& ctx, const QString& text, QWidget* over) {
    if (ctx.notices) ctx.notices->ShowNotice(text.toStdString(), over);
}

int ItemData(const QTreeWidgetItem* item) {
    // Only a null item gives -1; an item without a number in its user role reads as 0, which is
    // also what area ID 0 looks like.
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

std::vector<QTreeWidgetItem*> AllItems(QTreeWidget* tree) {
    std::vector<QTreeWidgetItem*> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) Collect(tree->topLevelItem(i), out);
    return out;
}

QTreeWidgetItem* FindAreaItemIn(QTreeWidget* tree, int areaId) {
    for (QTreeWidgetItem* item : AllItems(tree)) {
        const int data = ItemData(item);
        // Numbers from kDeviceItemBase up do not belong to areas, so an areaId in that range finds
        // nothing.
        if (data < kDeviceItemBase && data == areaId) return item;
    }
    return nullptr;
}

void UseButtonFont(QWidget* button) {
    QFont f = button->font();
    f.setPixelSize(11);
    button->setFont(f);
}

void UseVisibleCheckBoxes(QWidget* view) {
    QPalette p = view->palette();
    p.setColor(QPalette::Window, fromColorRef(g_SkinTextColor));
    view->setPalette(p);
}

CSkinButton* PageButton(QWidget* parent, int id, const char* english) {
    auto* b = new CSkinButton(Tx(english), parent);
    b->setObjectName(QString::number(id));
    b->SetBitmap(g_SkinBitmaps[4], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition, 0, 1);
    UseButtonFont(b);
    return b;
}

void FillPageDeviceTree(QTreeWidget* tree, CDataStore* store, const std::array<bool, 128>& areaExpanded,
                        const std::array<bool, 128>& deviceExpanded) {
    // Keeps the tree's own signals quiet until return, so handlers for selection or expansion do
    // not run while items are cleared, added and opened.
    const QSignalBlocker block(tree);
    tree->clear();
    DeviceTree built = BuildDeviceTree(g_AreaList, g_DeviceTable, {DeviceLabel::kNameOrHostPort, true});
    ApplyAreaResets(store, built.resetAreas);
    AddTreeNodes(tree, nullptr, built.roots, false);
    for (QTreeWidgetItem* item : AllItems(tree)) {
        const int data = ItemData(item);
        // The range checks guard the 128-entry arrays. An item with kDeviceItemBase + 5 reads
        // deviceExpanded[5], one with 5 reads areaExpanded[5], and items outside both ranges stay
        // as they were built.
        if (data >= kDeviceItemBase && data < kDeviceItemBase + 128)
            item->setExpanded(deviceExpanded[data - kDeviceItemBase]);
        else if (data >= 0 && data < 128)
            item->setExpanded(areaExpanded[data]);
    }
}
