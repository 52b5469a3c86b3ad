// With the shipped language file in the program folder, the record management, alarm linkage, alarm
// sound and other settings windows show no English text a Chinese user would have to read.
#include <filesystem>

#include "client/audio/async_sound.h"
#include "client/settings/alarm_linkage_dlg.h"
#include "client/settings/alarm_sound_dlg.h"
#include "client/settings/other_settings_dlg.h"
#include "client/settings/record_manage_dlg.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/tests/shown_texts.h"
#include "platform/app_folder.h"
#include "platform/drive_reports.h"
#include "platform/drive_table.h"

namespace {

// Puts the language file in place for the length of a test. The base class is set up first and
// torn down last, so the file comes and goes while the base fixture stands.
class ChineseTextsTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        m_language = g_AppFolder + "/langchn.dat";
        // Without the overwrite option, a copy left by an aborted run would make copy_file throw.
        std::filesystem::copy_file(SUITE_SOURCE_DIR "/client/data/langchn.dat", m_language,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override {
        std::filesystem::remove(m_language);
        SettingsTest::TearDown();
    }
    std::string m_language;
};

// Each window lives in its own block and is destroyed before the next is built. The texts found
// are joined, so one failure lists them all.
TEST_F(ChineseTextsTest, SettingsWindowsShowNoEnglish) {
    {
        CRecordManageDlg page(Ctx(), nullptr, 1024);
        page.resize(1060, 830);
        page.show();
        EXPECT_EQ(EnglishTexts(&page).join(" | ").toStdString(), "") << "record management";
        // A drive away: its state and what its tooltip says of it.
        g_DriveTable.Set('E', g_AppFolder + "/driveE");
        DriveReports().Set('E', {DriveHealth::Away, false, 0, 0, {}});
        page.FillDiskList();
        // Both tables are global. They are cleared before the ASSERT below, which leaves the test
        // on failure and would otherwise pass the drive on to later tests.
        g_DriveTable.Clear();
        DriveReports().Clear();
        ASSERT_EQ(page.DiskList()->rowCount(), 1);
        const QTableWidgetItem* free = page.DiskList()->item(0, 3);
        EXPECT_TRUE(KeptInEveryLanguage(free->text())) << free->text().toStdString();
        EXPECT_TRUE(KeptInEveryLanguage(free->toolTip())) << free->toolTip().toStdString();
    }
    {
        CAlarmLinkageDlg page(Ctx());
        page.resize(1090, 830);
        page.show();
        // The tree is filled before the scan so that its texts are checked too.
        page.FillDeviceTree();
        EXPECT_EQ(EnglishTexts(&page).join(" | ").toStdString(), "") << "alarm linkage";
    }
    {
        // A player that does nothing, so no sound is heard. It is declared before the dialog and
        // therefore outlives it.
        struct : IAsyncSoundPlayer {
            void Play(const std::string&) override {}
            void Stop() override {}
        } silent;
        CAlarmSoundDlg dialog(&silent);
        dialog.show();
        EXPECT_EQ(EnglishTexts(&dialog).join(" | ").toStdString(), "") << "alarm sounds";
    }
    {
        COtherSettingsDlg page(Ctx());
        page.resize(1060, 830);
        page.show();
        page.LoadValues();
        EXPECT_EQ(EnglishTexts(&page).join(" | ").toStdString(), "") << "other settings";
    }
}

}  // namespace
