#pragma once
// The Add Map dialog: a map's name and its picture (a ".bmp" file chosen with "Load..."). The e-map page
// copies and stores the map after OK.
#include "client/settings/settings_hooks.h"
#include "client/shell/controls/skin_dialog.h"

class CSkinEdit;
class QFileDialog;

// Map names and picture names are stored in fields of 31 characters.
inline constexpr int kMapNameChars = 31;

class CAddMapDlg : public CSkinDialog {
    Q_OBJECT
public:
    explicit CAddMapDlg(const SettingsContext& ctx, QWidget* parent = nullptr);

    void OnLoad();
    void OnOK() override;
    // Takes a file the picker returned: a name ending ".bmp" (any case) becomes the picture, any other
    // file is ignored.
    void TakePictureFile(const QString& path);

    QString MapName() const { return m_name; }
    QString PicturePath() const { return m_picture; }

protected:
    void OnInitDialog() override;

private:
    SettingsContext m_ctx;
    CSkinEdit* m_nameEdit;
    CSkinEdit* m_pathEdit;
    QString m_name, m_picture;
};
