#pragma once
// CAboutDlg: the About box of the main window: program icon, name and version, a notice line and OK.
// It keeps the skinned base's defaults (black background, skin frame) and has no close button.
#include "client/shell/controls/skin_dialog.h"

class QPushButton;

class CAboutDlg : public CSkinDialog {
    Q_OBJECT
public:
    // version: shown after the program's name (the application's version when empty).
    explicit CAboutDlg(QWidget* parent = nullptr, const QString& version = QString());
    QPushButton* OkButton() const { return m_ok; }

private:
    QPushButton* m_ok;
};
