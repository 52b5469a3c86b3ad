/*
 * Builds five rows of label, file name and Test button above an OK button, and plays a row's sound
 * when its button is clicked. The row index holds it together: labels, control ids and
 * kAlarmSoundFiles share one order, and each button hands its index to OnTest. The player belongs
 * to the caller and must outlive the dialog.
 */
#include "client/settings/alarm_sound_dlg.h"

#include <QLabel>

#include "client/audio/async_sound.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_resources.h"
#include "platform/app_folder.h"

namespace {
const char* const kLabels[5] = {
    "Motion Detection:", "Input Alarm:", "Lost Connect:", "Hard Disk Full:", "Hard Disk Error:"};
const int kEditIds[5] = {1279, 1280, 1281, 1282, 1283};
const int kTestIds[5] = {1274, 1275, 1276, 1277, 1278};
}  // namespace

CAlarmSoundDlg::CAlarmSoundDlg(IAsyncSoundPlayer* player, QWidget* parent)
    : CSkinDialog(parent), m_player(player) {
    setObjectName("312");
    resize(470, 300);
    auto* caption = new QLabel(Tx("Sound Test"), this);
    caption->setGeometry(12, 4, 300, 18);
    auto* pathLabel = new QLabel(Tx("Path:"), this);
    pathLabel->setGeometry(20, 40, 110, 20);
    auto* path = new QLabel(QString::fromStdString(g_AppFolder + "/"), this);
    path->setObjectName("1312");
    path->setGeometry(135, 40, 320, 20);
    for (int i = 0; i < 5; ++i) {
        // Rows are 35 apart, so row 4 starts at 215 and ends at 237, clear of the OK button at
        // 260.
        const int y = 75 + 35 * i;
        auto* label = new QLabel(Tx(kLabels[i]), this);
        label->setGeometry(20, y, 110, 22);
        m_edits[i] = new CSkinEdit(this);
        m_edits[i]->setObjectName(QString::number(kEditIds[i]));
        m_edits[i]->setGeometry(135, y, 230, 22);
        auto* test = new CSkinButton(Tx("Test"), this);
        test->setObjectName(QString::number(kTestIds[i]));
        test->SetBitmap(g_SkinBitmaps[4], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition, 0, 1);
        UseButtonFont(test);
        test->setGeometry(375, y - 1, 80, 25);
        // The index is captured by value, as the loop variable is gone when the click comes.
        connect(test, &QAbstractButton::clicked, this, [this, i] { OnTest(i); });
    }
    auto* ok = new CSkinButton(Tx("OK"), this);
    ok->setObjectName("1");
    ok->SetBitmap(g_SkinBitmaps[4], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition, 0, 1);
    UseButtonFont(ok);
    ok->setGeometry(195, 260, 80, 25);
    connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
}

void CAlarmSoundDlg::OnInitDialog() {
    for (int i = 0; i < 5; ++i) m_edits[i]->setText(kAlarmSoundFiles[i]);
    InitSkin(kSkinDefaultColor, true);
}

void CAlarmSoundDlg::OnTest(int row) {
    // Without a player a Test click does nothing. The row is checked because this method is public
    // and indexes the file table.
    if (row < 0 || row >= 5 || !m_player) return;
    m_player->Play(AppFile(kAlarmSoundFiles[row]));
}
