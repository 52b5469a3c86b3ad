#pragma once
// Small helpers the settings widgets share: texts, messages and finding the items of a built device tree.
#include <QIcon>
#include <QString>
#include <QWidget>
#include <array>
#include <string>

#include "client/settings/settings_hooks.h"
#include "client/shell/area_tree_items.h"

class CDataStore;
class CSkinButton;
class QTreeWidget;
class QTreeWidgetItem;

// The translated text of an English key (the UI text table's entry, or the language file's).
QString Tx(const char* english);
QString FromWide(const std::wstring& text);
std::wstring ToWide(const QString& text);

// Shows `english` translated, through the context's message box; true when closed with OK.
bool Message(const SettingsContext& ctx, const char* english, const char* caption = "", bool withCancel = false);
bool MessageText(const SettingsContext& ctx, const QString& text, const char* caption = "", bool withCancel = false);
// Shows `text` through the context's notices, over `over`: the caller goes on while it is shown.
void NoticeText(const SettingsContext& ctx, const QString& text, QWidget* over = nullptr);

int ItemData(const QTreeWidgetItem* item);
// The area item of `areaId` anywhere in the tree (collapsed areas included), or null.
QTreeWidgetItem* FindAreaItemIn(QTreeWidget* tree, int areaId);
// Every item of the tree in display order, collapsed ones included.
std::vector<QTreeWidgetItem*> AllItems(QTreeWidget* tree);
// The 11-pixel caption of the pages' 80 x 25 buttons, so that their longest captions fit.
void UseButtonFont(QWidget* button);
// A page's push button: the translated caption, the control id as object name, the skin's button bitmap
// and the button font.
CSkinButton* PageButton(QWidget* parent, int id, const char* english);

// Refills a page's tree with the areas, devices and channels (names, else host:port), areas whose parent
// is lost reset through `store`, and opens the areas and devices the arrays mark (by area ID and slot).
void FillPageDeviceTree(QTreeWidget* tree, CDataStore* store, const std::array<bool, 128>& areaExpanded,
                        const std::array<bool, 128>& deviceExpanded);

// Check boxes drawn on the dark control colour get a light outline (the style outlines them in a shade of
// the window colour, which the skin makes as dark as the background).
void UseVisibleCheckBoxes(QWidget* view);

// A child widget found by its control id (object name).
template <typename T>
T* Control(QWidget* parent, int id) {
    return parent->findChild<T*>(QString::number(id));
}
