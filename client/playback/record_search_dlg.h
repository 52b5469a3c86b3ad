#pragma once
// CRecordSearchDlg: the left panel's form in file mode: one channel, a day and a range of times of day,
// read by the page's "Search" button.
#include <QDate>
#include <QWidget>
#include <ctime>
#include <functional>

#include "client/playback/record_search_model.h"

class CSkinComboBox;
class QDateEdit;
class QLabel;
class QTimeEdit;

class CRecordSearchDlg : public QWidget {
  public:
    explicit CRecordSearchDlg(QWidget* parent = nullptr);

    // Today's date, the whole day, and the channels of g_DeviceTable (entry 0 selected).
    void Reset(time_t today);
    // False (after "Not be less than the start time end time!") when the end lies before the start.
    bool GetSelection(SearchSelection* out, QDate* date);

    CSkinComboBox* ChannelBox() const { return m_channel; }
    QDateEdit* DatePicker() const { return m_date; }
    QTimeEdit* StartPicker() const { return m_start; }
    QTimeEdit* EndPicker() const { return m_end; }
    // Where messages go; a modal message box unless replaced (tests).
    std::function<void(const QString&)> showMessage;

  protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

  private:
    CSkinComboBox* m_channel;
    QDateEdit* m_date;
    QTimeEdit* m_start;
    QTimeEdit* m_end;
    QLabel* m_labels[4];
};
