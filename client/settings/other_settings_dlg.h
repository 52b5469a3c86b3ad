#pragma once
// "Other Settings": secondary monitors, snapshots, log retention, the device time check, start-up
// options, the stream mode, configuration export and import, and the recording server host.
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "client/settings/settings_hooks.h"
#include "client/settings/settings_menu_model.h"

class CSkinButton;
class CSkinComboBox;
class CSkinEdit;
class CXPGroupBox;
class QCheckBox;
class QLabel;
class QTimeEdit;

class COtherSettingsDlg : public QWidget, public ISettingsPage {
    Q_OBJECT
  public:
    explicit COtherSettingsDlg(const SettingsContext& ctx, QWidget* parent = nullptr);

    // ISettingsPage
    void SetShown(bool shown) override { setVisible(shown); }
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
    void LoadValues() override;

    void OnMonitorChanged(int monitor);
    void OnBrowseCapturePath();
    void OnSaveGeneral();
    void OnCheckTime();
    void OnAutorun();
    void OnSaveStreamMode();
    void OnCruiseSet();
    void OnExport();
    void OnImport();
    void OnSavePlayback();
    void OnStartServer();
    void OnStopServer();

    // The platform's pickers; tests replace them. An empty answer cancels.
    std::function<QString()> chooseFolder;
    std::function<QString()> chooseImportFile;
    // Which secondary monitors 1..3 exist (default: the screens of the system).
    std::function<std::array<bool, 3>()> monitorsPresent;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FillMonitorCombos();
    bool VerifyAdministrator();
    std::string ConfigPath() const;

    SettingsContext m_ctx;
    bool m_registered = false;
    std::array<CSkinComboBox*, 3> m_monitors{};  // monitors 1, 2, 3 (1298, 1299, 1300)
    CSkinComboBox *m_logMonth, *m_photoType, *m_streamMode;
    CSkinEdit *m_photoPath, *m_port;
    QTimeEdit* m_checkTime;
    QCheckBox *m_enableTime, *m_automatic, *m_connect, *m_osd, *m_autorun, *m_playbackAuto;
    CXPGroupBox *m_general, *m_playbackBox;
};
