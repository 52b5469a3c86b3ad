/*
 * Supplies placeholder widgets for the main window's pages. The factory chooses by page number:
 * settings gets a widget that hosts the user management dialog, and other numbers get a painted
 * panel with the page's name and a note. Both share one base class, so callers handle them alike.
 */
#include "client/shell/page_widgets.h"

#include <QPainter>

#include "client/engine/channel_manager.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/ui_text.h"
#include "client/shell/user_manage_dlg.h"

namespace {

// A page not built yet: its name and a note on the dialog colour.
class CStubPage : public CMainPageWidget {
  public:
    // The page number later indexes kNames in paintEvent unchecked, so it must lie between 0 and
    // kPageCount - 1.
    CStubPage(QWidget* parent, int page) : CMainPageWidget(parent), m_page(page) {
        setObjectName(QString("page%1").arg(page));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        static const UiKey kNames[kPageCount] = {"Preview", "Playback", "EMap", "Config", "Logs"};
        QPainter p(this);
        p.fillRect(rect(), fromColorRef(g_SkinDialogColor));
        p.setPen(fromColorRef(g_SkinControlColor).lighter(160));
        // A one-pixel outline falls one pixel past the rectangle's right and bottom, so without
        // the -1 those edges would be clipped.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setPen(fromColorRef(g_SkinTextColor));
        QFont f = font();
        f.setPixelSize(22);
        f.setBold(true);
        p.setFont(f);
        // Shifting top and bottom equally moves the centre: the name sits 30 pixels above the
        // middle, the note 20 below.
        p.drawText(rect().adjusted(0, -30, 0, -30), Qt::AlignCenter, QString::fromStdString(UiText(kNames[m_page])));
        f.setPixelSize(14);
        f.setBold(false);
        p.setFont(f);
        p.drawText(rect().adjusted(0, 20, 0, 20), Qt::AlignCenter,
                   QString::fromStdString(TranslateText("This page is not built yet.")));
    }

  private:
    int m_page;
};

}  // namespace

CMainPageWidget* MakeStubPage(int page, const PageContext& context) {
    if (page == kPageSettings) return new CStubSettingsMenu(context);
    return new CStubPage(context.parent, page);
}

CStubSettingsMenu::CStubSettingsMenu(const PageContext& context) : CMainPageWidget(context.parent) {
    setObjectName("259");
    m_users = new CUserManageDlg(this, context.engine, context.messages, context.onUserChanged);
}

void CStubSettingsMenu::ApplyUserRights() {
    m_users->Refresh();
}

void CStubSettingsMenu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the dialog, so each resize has to stretch it over the page.
    m_users->setGeometry(0, 0, width(), height());
}

void CStubSettingsMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fromColorRef(g_SkinDialogColor));
}
