#pragma once
// The area / device / channel tree with its "Copy to" list that the record and alarm linkage pages
// share: filled from g_AreaList and g_DeviceTable, expansion remembered per area and device.
#include <array>
#include <string>

#include "client/store/store_types.h"

class CDataStore;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

// "NAME-Cnn", or "HOST:PORT-Cnn" for an unnamed device (channel counted from 1).
std::wstring CopyTargetText(const DEVICE_INFO& device, int channel);

class CChannelTreeFiller {
  public:
    CChannelTreeFiller(QTreeWidget* tree, QComboBox* copyTo);
    // Areas expanded, devices collapsed (when the page's window is made).
    void ResetExpansion();
    // Rebuilds the tree and the copy-to list ("Copy to all" with -1 first, then every channel shown with
    // its key); lost areas are reset in the database through `store`.
    void Fill(CDataStore* store);
    // The channel key of a channel item (device from its parent item), else -1.
    static int ChannelKeyOf(const QTreeWidgetItem* item);
    // The copy-to entry's key: -1 for "Copy to all"; -2 with no selection.
    int CopyTarget() const;

  private:
    QTreeWidget* m_tree;
    QComboBox* m_copyTo;
    std::array<bool, 128> m_areaExpanded{};
    std::array<bool, 128> m_deviceExpanded{};
};
