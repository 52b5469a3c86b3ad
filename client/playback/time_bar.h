#pragma once
// CTimeBar: the playback page's view of the day under the bar: an hour scale and one row per pane with a
// block per recording of the pane's result list. Paints TimeBarModel and feeds it the mouse; a click on
// a pane row asks the page to play that pane from the second under the cursor.
#include <QFont>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

#include "client/playback/time_bar_model.h"

class CTimeBar : public QWidget {
  public:
    explicit CTimeBar(QWidget* parent = nullptr);

    // Row 0..3; other rows are ignored. No repaint.
    void SetRowLabel(int row, const QString& label);
    QString RowLabel(int row) const { return row >= 0 && row < kTimeBarRows ? m_labels[row] : QString(); }
    void ResetZoom() { m_model.ResetZoom(); }
    void Refresh() { update(); }
    const TimeBarModel& Model() const { return m_model; }

    // The pane lists it draws (default: g_RecordFileLists) and where a click goes (pane, second).
    std::function<const FILE_RECORD_INFO*(int row)> listHead;
    std::function<void(int pane, int second)> onSeek;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

  private:
    TimeBarModel m_model;
    std::array<QString, kTimeBarRows> m_labels;
    QFont m_font;
};
