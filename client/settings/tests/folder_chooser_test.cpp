// The folder chooser of the settings pages in the client's language, and the toolkit's own texts in
// Chinese beside the language file.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTranslator>
#include <filesystem>

#include "client/settings/emap_add_dlg.h"
#include "client/settings/folder_chooser.h"
#include "client/settings/log_query_dlg.h"
#include "client/settings/log_table_model.h"
#include "client/settings/other_settings_dlg.h"
#include "client/settings/settings_ui.h"
#include "client/settings/tests/settings_fixture.h"
#include "client/shell/controls/tests/shown_texts.h"
#include "client/shell/controls/tests/widget_test_util.h"
#include "client/shell/qt_translations.h"
#include "platform/app_folder.h"

namespace {

class FolderChooserTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        m_language = g_AppFolder + "/langchn.dat";
    }
    void TearDown() override {
        if (m_translator) {
            QCoreApplication::removeTranslator(m_translator);
            delete m_translator;
        }
        std::filesystem::remove(m_language);
        SettingsTest::TearDown();
    }
    void InstallLanguageFile() {
        std::filesystem::copy_file(SUITE_SOURCE_DIR "/client/data/langchn.dat", m_language,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string m_language;
    QTranslator* m_translator = nullptr;
};

// The toolkit's translations come only with the language file, and only from where they are; a missing
// translations folder leaves the toolkit's texts English without a word.
TEST_F(FolderChooserTest, ToolkitTranslationsFollowTheLanguageFile) {
    EXPECT_EQ(InstallQtTranslations(), nullptr) << "no language file: the client is English";
    InstallLanguageFile();
    EXPECT_EQ(InstallQtTranslations(QString::fromStdString(m_dir + "/nothing-here")), nullptr);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
    m_translator = InstallQtTranslations();
    ASSERT_NE(m_translator, nullptr) << "qtbase_zh_CN.qm missing: install qt6-translations-l10n";
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

// Browse on the other settings page opens the chooser in Chinese: its own title, labels and buttons from
// the language file, the file list's column heads from the toolkit's translations; the chosen folder
// goes into the capture path.
TEST_F(FolderChooserTest, OtherSettingsBrowseOpensTheChooserInChinese) {
    InstallLanguageFile();
    m_translator = InstallQtTranslations();
    const QString chosen = QString::fromStdString(m_dir);
    COtherSettingsDlg page(Ctx());
    page.show();
    QString title, accept, reject, lookIn, folder, nameHead, english;
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser) return;
        title = chooser->windowTitle();
        accept = chooser->labelText(QFileDialog::Accept);
        reject = chooser->labelText(QFileDialog::Reject);
        lookIn = chooser->findChild<QLabel*>("lookInLabel")->text();
        folder = chooser->findChild<QLabel*>("fileNameLabel")->text();
        if (auto* model = chooser->findChild<QFileSystemModel*>())
            nameHead = model->headerData(0, Qt::Horizontal).toString();
        english = EnglishTexts(chooser).join(" | ");
        EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
        SaveScreenshot(chooser, "folder_chooser_chinese");
        chooser->setDirectory(chosen);
        QMetaObject::invokeMethod(chooser, "accept");
    });
    page.OnBrowseCapturePath();
    EXPECT_EQ(title.toStdString(), "选择文件夹");
    EXPECT_EQ(lookIn.toStdString(), "查找范围：");
    EXPECT_EQ(folder.toStdString(), "文件夹：");
    EXPECT_EQ(accept.toStdString(), "选择");
    EXPECT_EQ(reject.toStdString(), "取消");
    EXPECT_EQ(english.toStdString(), "");
    if (m_translator) EXPECT_NE(nameHead.toStdString(), "Name") << "the toolkit's own column head";
    EXPECT_EQ(QDir(Control<QLineEdit>(&page, 1329)->text()), QDir(chosen));
}

// The import's file chooser names its file type in Chinese too, and still lists only ".dat" files.
TEST_F(FolderChooserTest, ImportFileChooserInChinese) {
    InstallLanguageFile();
    m_translator = InstallQtTranslations();
    COtherSettingsDlg page(Ctx());
    QStringList filters;
    QString english;
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser) return;
        filters = chooser->nameFilters();
        english = EnglishTexts(chooser).join(" | ");
        chooser->reject();
    });
    EXPECT_TRUE(page.chooseImportFile().isEmpty());
    EXPECT_EQ(filters.join(";").toStdString(), "数据文件 (*.dat)");
    EXPECT_EQ(english.toStdString(), "");
}

// The log export's and the e-map's file choosers name their file types in Chinese, keeping the pattern
// that lists only workbooks and only pictures.
TEST_F(FolderChooserTest, ExportAndMapChoosersNameTheirTypesInChinese) {
    InstallLanguageFile();
    QStringList exportFilters, mapFilters;
    m_dialogs.Then<QFileDialog>([&](QFileDialog& d) {
        exportFilters = d.nameFilters();
        d.reject();
    });
    CLogQueryDlg logs(Ctx());
    logs.Model()->AppendRows(logs.Model()->BeginQuery(), std::vector<LogRow>(1));
    logs.OnExport();
    EXPECT_EQ(exportFilters.join(";").toStdString(), "Excel文件(*.xlsx)");
    EXPECT_FALSE(logs.ExportRunning());

    m_dialogs.Then<QFileDialog>([&](QFileDialog& d) {
        mapFilters = d.nameFilters();
        d.reject();
    });
    CAddMapDlg map(Ctx());
    map.OnLoad();
    EXPECT_EQ(mapFilters.join(";").toStdString(), "图片文件(*.bmp)");
    EXPECT_TRUE(map.PicturePath().isEmpty());
    EXPECT_EQ(m_dialogs.runs, 2);
}

}  // namespace
