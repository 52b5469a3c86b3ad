#pragma once
// The alarm linkage page: for each channel and alarm kind, which actions an alarm sets off (pop-up video,
// e-map blink, recording, sound). Every click is stored at once.
#include <array>
#include <functional>
#include <memory>

#include <QWidget>

#include "client/settings/record_channel_tree.h"
#include "client/settings/settings_hooks.h"
#include "client/settings/settings_menu_model.h"

class CSkinButton;
class CSkinComboBox;
class CXPGroupBox;
class IAsyncSoundPlayer;
class QCheckBox;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class CAlarmLinkageDlg : public QWidget, public ISettingsPage {
    Q_OBJECT
  public:
    // `sounds` plays Sound Test's files (null: the Qt player, made on first use).
    CAlarmLinkageDlg(const SettingsContext& ctx, QWidget* parent = nullptr,
                     IAsyncSoundPlayer* sounds = nullptr);
    ~CAlarmLinkageDlg() override;

    // ISettingsPage
    void SetShown(bool shown) override { setVisible(shown); }
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
    void FillDeviceTree() override;
    void ShowChannelLinkage(int key) override;

    void OnAlarmKind();
    // Box 0 popup, 1 e-map, 2 record, 3 sound, after the user changed it.
    void OnLinkageBox(int box);
    void OnTreeClick(QTreeWidgetItem* item);
    void OnCopy();
    void OnSoundTest();

    QTreeWidget* Tree() const { return m_tree; }
    QRadioButton* Radio(int kind) const { return m_radios[kind - 1]; }
    QCheckBox* Box(int box) const { return m_boxes[box]; }
    CSkinComboBox* CopyTo() const { return m_copyTo; }
    int CurrentKey() const { return m_current; }

    // Re-arms a channel's pre-record queue after its record bit may have changed (the engine's
    // UpdateAlarmPreRecord when the context's store is the channel manager); tests watch it.
    std::function<void(int device, int channel)> rearmPreRecord;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::array<bool, 5> Radios() const;

    SettingsContext m_ctx;
    IAsyncSoundPlayer* m_sounds;
    std::unique_ptr<IAsyncSoundPlayer> m_ownSounds;
    int m_current = -1;
    QTreeWidget* m_tree;
    CXPGroupBox *m_kindBox, *m_linkBox;
    std::array<QRadioButton*, 5> m_radios{};
    std::array<QCheckBox*, 4> m_boxes{};
    CSkinComboBox* m_copyTo;
    CSkinButton *m_copy, *m_soundTest;
    std::unique_ptr<CChannelTreeFiller> m_filler;
};
