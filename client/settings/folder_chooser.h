#pragma once
// The settings pages' folder chooser: the toolkit's file dialog for folders only, with its title, labels
// and buttons in the client's language (the rest of its texts come from the toolkit's own translations).
#include <QString>
#include <memory>

class QFileDialog;
class QWidget;

// The chooser, not yet shown, opening at `start`.
std::unique_ptr<QFileDialog> MakeFolderChooser(QWidget* parent, const QString& start);
// Runs the chooser modally; the chosen folder, or empty when it was cancelled.
QString ChooseFolder(QWidget* parent, const QString& start);
