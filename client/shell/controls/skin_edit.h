#pragma once
// CSkinEdit: an edit with a thin blue-grey frame instead of the style's. Disabled, it shows the background
// of the window around it and grey text (the skin's grey between that background and the window's text),
// whatever colours its enabled state was given.
#include <QLineEdit>

class CSkinEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CSkinEdit(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Sets the disabled colours from the palette as it is now; a palette that has them is left alone.
    void ApplyDisabledColors();
};
