#pragma once
// The weekly record plan grid of the settings' record page: paints PlanGrid and feeds it the mouse.
#include <QFont>
#include <QWidget>
#include <functional>

#include "client/playback/plan_grid.h"

class CRecordPlanGrid : public QWidget {
  public:
    explicit CRecordPlanGrid(QWidget* parent = nullptr);

    void SetPlan(int key, const RECORD_PLAN* plan);
    // False (after "Please choose channels!") without a channel.
    bool GetPlan(int* key, RECORD_PLAN* plan);
    bool IsModified() const { return m_model.IsModified(); }
    void ClearModified();

    const PlanGrid& Model() const { return m_model; }
    // Where messages go; a modal message box unless replaced (tests).
    std::function<void(const QString&)> showMessage;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

  private:
    void NoChannel();

    PlanGrid m_model;
    QFont m_font;
};
