#pragma once
// CSkinProgressCtrl: a flat progress bar in the skin's colours (dialog colour track, control colour fill).
#include <QProgressBar>

class CSkinProgressCtrl : public QProgressBar {
    Q_OBJECT
public:
    explicit CSkinProgressCtrl(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
