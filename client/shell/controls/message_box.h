#pragma once
// The client's modal message box in the skin's look, through which every window shows its messages
// and confirmations.
#include <QString>

#include "client/shell/controls/skin_dialog.h"

class CSkinButton;
class QLabel;

class CMessageBoxDlg : public CSkinDialog {
    Q_OBJECT
public:
    explicit CMessageBoxDlg(QWidget* parent = nullptr);
    // Called between construction and running.
    void SetContent(const QString& text, const QString& caption, bool withCancel);

    CSkinButton* OkButton() const { return m_ok; }
    CSkinButton* CancelButton() const { return m_cancel; }
    QLabel* TextLabel() const { return m_textLabel; }
    QLabel* CaptionLabel() const { return m_captionLabel; }
    // Lays the box out for its content (also done when it is first shown).
    void OnInitDialog() override;

private:
    CSkinButton* m_ok;
    CSkinButton* m_cancel;
    QLabel* m_captionLabel;
    QLabel* m_textLabel;
    QString m_text;
    QString m_caption;
    bool m_withCancel = false;
};

// True on a platform without a display (offscreen, minimal), where nobody sees a window.
bool NoDisplay();

// Shows the message modally; true only when it was closed with OK. An empty caption shows "Message".
// parent: whose window the box is centred on (the active window when null).
bool ShowMessageBox(const QString& text, const QString& caption = QString(), bool withCancel = false,
                    QWidget* parent = nullptr);
// Shows the message without a modal loop and returns at once; the box goes when closed.
CMessageBoxDlg* ShowMessageNotice(const QString& text, const QString& caption = QString(),
                                  QWidget* parent = nullptr);
// A notice still open says `text` instead, laid out for it again.
void UpdateMessageNotice(CMessageBoxDlg& box, const QString& text);
