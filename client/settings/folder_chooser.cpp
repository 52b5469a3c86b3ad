/*
 * Builds a translated Qt folder dialog and, in ChooseFolder, runs it modally and hands back the
 * first selected path.
 */
#include "client/settings/folder_chooser.h"

#include <QFileDialog>

#include "client/settings/settings_ui.h"

std::unique_ptr<QFileDialog> MakeFolderChooser(QWidget* parent, const QString& start) {
    auto chooser = std::make_unique<QFileDialog>(parent, Tx("Select Folder"), start);
    // The platform's own dialog would not take the labels below.
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setFileMode(QFileDialog::Directory);
    // Qt honours this option only in Directory mode, which is why the file mode is set as well.
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setLabelText(QFileDialog::LookIn, Tx("Look in:"));
    chooser->setLabelText(QFileDialog::FileName, Tx("Folder:"));
    chooser->setLabelText(QFileDialog::FileType, Tx("Files of type:"));
    chooser->setLabelText(QFileDialog::Accept, Tx("Choose"));
    chooser->setLabelText(QFileDialog::Reject, Tx("Cancel"));
    return chooser;
}

QString ChooseFolder(QWidget* parent, const QString& start) {
    const std::unique_ptr<QFileDialog> chooser = MakeFolderChooser(parent, start);
    // An accepted dialog without a selection counts as cancelled, so front() is not called on an
    // empty list.
    if (chooser->exec() != QDialog::Accepted || chooser->selectedFiles().isEmpty()) return {};
    return chooser->selectedFiles().front();
}
