#pragma once
// CProgressDlg: the modeless busy window that long operations show with a text and, for exports, a
// progress bar (range 0..100, hidden until ShowProgressBar).
#include <QDialog>

class CSkinProgressCtrl;
class QLabel;

class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProgressDlg(QWidget* parent = nullptr);

    // Sets the text line; the first argument is not used.
    void SetText(const QString& first, const QString& text);
    // Shows the bar, grows the window to 330 x 70 in place and moves the text under the bar.
    void ShowProgressBar();
    // Values outside 0..100 leave the bar where it is.
    void SetPos(int percent);

    QLabel* TextLabel() const { return m_text; }
    CSkinProgressCtrl* ProgressBar() const { return m_bar; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
    CSkinProgressCtrl* m_bar;
};
