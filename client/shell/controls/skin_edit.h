#pragma once
// CSkinEdit: an edit with a thin blue-grey frame instead of the style's.
#include <QLineEdit>

class CSkinEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CSkinEdit(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
