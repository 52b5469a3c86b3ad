// Screenshots for a person: every control with the real skin, in its states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "client/shell/controls/group_box.h"
#include "client/shell/controls/info_tip.h"
#include "client/shell/controls/month_calendar.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_dialog.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_ip_address.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/skin_progress.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/controls/skin_slider.h"
#include "client/shell/controls/skin_tree.h"
#include "client/shell/controls/tests/widget_test_util.h"

namespace {

// Sends the enter event straight to the widget, so the hover look does not depend on where the
// real cursor stands. sendEvent delivers it before it returns.
void Hover(QWidget* w) {
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(w->mapToGlobal(QPoint(3, 3))));
    QCoreApplication::sendEvent(w, &enter);
}

// adjustSize() shrinks the label to its text. That matters here because the placement check at the
// end compares the whole rectangle of each visible child, not just the part with letters in it.
QLabel* Caption(const QString& text, QWidget* parent, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// Builds all the controls first, takes one screenshot of the dialog, then checks places and pixels
// against that picture. The skin is loaded before anything else because the controls are handed
// g_SkinBitmaps and the skin colours as they are set up. The plain new calls need no delete: the
// dialog owns the controls, and the list and the tree own their items.
TEST(GalleryScreenshot, EveryControlInItsStates) {
    LoadSharedSkin();
    ApplySkinStyle(*qApp);
    CSkinDialog dlg;
    dlg.resize(960, 640);
    Caption("Control gallery", &dlg, 8, 5);
    dlg.InitSkin();

    // Buttons: normal, hover, pressed, disabled, focused; check box and radio buttons.
    const char* states[] = {"Normal", "Hover", "Pressed", "Disabled", "Focused"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new CSkinButton(states[i], &dlg);
        b->SetBitmap(g_SkinBitmaps[4], 20 + i * 90, 40);
        // With the other four unable to take the focus, only the last button can show the focused
        // look.
        b->setFocusPolicy(i == 4 ? Qt::StrongFocus : Qt::NoFocus);
        if (i == 1) Hover(b);
        // setDown() gives the pressed look without a mouse press, so no pressed or clicked signal
        // goes out.
        if (i == 2) b->setDown(true);
        if (i == 3) b->setEnabled(false);
        // The dialog is not shown yet. Qt remembers the focus widget and gives it the focus when
        // the window becomes active.
        if (i == 4) b->setFocus();
    }
    auto* check = new CSkinButton("Checked", &dlg, CSkinButton::kCheckBox);
    check->SetBitmap(g_SkinBitmaps[4], 470, 40);
    check->setChecked(true);
    auto* white = new CSkinButton("White text", &dlg);
    white->SetBitmap(g_SkinBitmaps[4], 560, 40);
    white->SetTextColor(0xFFFFFF);
    // This button gets no SetBitmap() call, which takes the position for the others, so its
    // geometry is set here.
    auto* plain = new CSkinButton("No bitmap", &dlg);
    plain->setGeometry(650, 40, 80, 24);

    // List with header and skinned scroll bars, first column fixed.
    auto* list = new CSkinListCtrl(&dlg);
    list->setGeometry(20, 80, 420, 200);
    list->setColumnCount(4);
    list->setHorizontalHeaderLabels({"NO.", "Channel", "Time", "Path"});
    // The table gets its columns and rows before its items, since setItem() does nothing for a
    // cell outside the table.
    list->setRowCount(30);
    for (int r = 0; r < 30; ++r) {
        list->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        // The cameras count down, from "Camera 30" in row 0 to "Camera 1" in row 29, so the sort
        // below has to move rows to bring "Camera 1" to the top.
        list->setItem(r, 1, new QTableWidgetItem(QString("Camera %1").arg(30 - r)));
        list->setItem(r, 2, new QTableWidgetItem(QString("2026-12-14 %1:00:00").arg(r % 24, 2, 10, QChar('0'))));
        list->setItem(r, 3, new QTableWidgetItem(QString("D:\\MediaRecord\\20261214\\CH%1.avi").arg(r)));
    }
    // The columns add up to 40 + 110 + 150 + 260 = 560 pixels in a list 420 wide, and 30 rows do
    // not fit in its height, so there is something to scroll both ways.
    list->setColumnWidth(0, 40);
    list->setColumnWidth(1, 110);
    list->setColumnWidth(2, 150);
    list->setColumnWidth(3, 260);
    list->SortItemsByColumn(1, true);
    // Selected after the sort, so row 2 is the third row as drawn. The pixel checks at the end
    // count on that.
    list->selectRow(2);
    AttachSkinScrollBars(list, g_SkinBitmaps[1]);

    // Tree with skinned scroll bars.
    auto* tree = new CDragTreeCtrl(&dlg);
    tree->setGeometry(460, 80, 200, 200);
    for (int a = 0; a < 3; ++a) {
        auto* area = new QTreeWidgetItem(tree, {QString("Area %1").arg(a + 1)});
        for (int d = 0; d < 3; ++d) {
            // Devices are numbered on across the areas: a = 2 and d = 2 gives 2 * 3 + 2 + 1 = 9.
            // With the areas and channels the expanded tree has 3 + 9 + 18 = 30 rows, too many for
            // its 200 pixels.
            auto* device = new QTreeWidgetItem(area, {QString("Device %1").arg(a * 3 + d + 1)});
            for (int c = 0; c < 2; ++c) new QTreeWidgetItem(device, {QString("Channel %1").arg(c + 1)});
        }
    }
    tree->expandAll();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(1));
    AttachSkinScrollBars(tree, g_SkinBitmaps[1]);

    // Stand-alone scroll bars: normal, hover on the arrow, an arrow held, a thumb dragged.
    for (int i = 0; i < 4; ++i) {
        auto* bar = new CSkinScrollBar(Qt::Vertical, &dlg);
        bar->SetSkin(g_SkinBitmaps[1]);
        bar->setRange(0, 100);
        bar->setPageStep(20);
        bar->setValue(30);
        // The width comes from the bar itself, after its skin is set. The bars stand 24 pixels
        // apart, so a cell wider than that would fail the overlap check below.
        bar->setGeometry(680 + i * 24, 80, bar->CellSize(), 200);
        bar->show();
        if (i == 1) Move(bar, QPoint(4, 4), Qt::NoButton);
        // No release follows, so the arrow is still held when the screenshot is taken. The point
        // lies 5 pixels above the bar's lower edge.
        if (i == 2) Press(bar, QPoint(4, 195));
        if (i == 3) Press(bar, QPoint(4, bar->height() / 2 - 10));
    }
    auto* hbar = new CSkinScrollBar(Qt::Horizontal, &dlg);
    hbar->SetSkin(g_SkinBitmaps[1]);
    hbar->setRange(0, 100);
    hbar->setPageStep(30);
    hbar->setValue(70);
    hbar->setGeometry(780, 80, 160, hbar->CellSize());

    // Edits, combo boxes (normal and hovered), progress bars, sliders.
    auto* e1 = new CSkinEdit(&dlg);
    e1->setGeometry(20, 300, 160, 22);
    e1->setText("192.168.1.10");
    auto* e2 = new CSkinEdit(&dlg);
    e2->setGeometry(200, 300, 160, 22);
    e2->setPlaceholderText("User name");
    auto* e3 = new CSkinEdit(&dlg);  // disabled
    e3->setGeometry(375, 300, 85, 22);
    e3->setText("10.0.0.5");
    e3->setEnabled(false);
    auto* c1 = new CSkinComboBox(&dlg);
    c1->addItems({"Main Stream", "Sub Stream"});
    c1->setGeometry(20, 335, 160, 24);
    auto* c2 = new CSkinComboBox(&dlg);
    c2->addItems({"One Month", "Two Months"});
    c2->setGeometry(200, 335, 160, 24);
    // Address controls: filled, blank and disabled.
    Caption("IP address", &dlg, 720, 300);
    auto* ip1 = new CSkinIPAddressCtrl(&dlg);
    ip1->setGeometry(720, 320, 160, 22);
    ip1->SetAddress(192, 168, 1, 108);
    auto* ip2 = new CSkinIPAddressCtrl(&dlg);
    ip2->setGeometry(720, 352, 160, 22);
    auto* ip3 = new CSkinIPAddressCtrl(&dlg);
    ip3->setGeometry(720, 384, 160, 22);
    ip3->SetAddress(10, 0, 0, 1);
    ip3->setEnabled(false);
    dlg.ApplyEditColors();

    for (int i = 0; i < 3; ++i) {
        auto* bar = new CSkinProgressCtrl(&dlg);
        bar->setRange(0, 100);
        // Empty, half full and full: 0, 50 and 100. The middle bar is the one whose pixels are
        // read below.
        bar->setValue(i * 50);
        bar->setGeometry(20, 375 + i * 22, 340, 14);
    }
    const int slidersY = 450;
    for (int i = 0; i < 3; ++i) {
        auto* slider = new CSkinSlider(&dlg);
        slider->setObjectName(QString::number(1100 + i));
        slider->setGeometry(20, slidersY + i * 22, 340, 10);
        // Only the middle slider gets a second channel bitmap; the other two pass a null image.
        slider->SetChannelBitmaps(g_SkinBitmaps[23], i == 1 ? g_SkinBitmaps[24] : QImage());
        slider->SetThumbBitmaps(g_SkinBitmaps[25], QImage(), true, CSkinSlider::kColorFromImage, 0, 0);
        slider->SetDrawFocusRect(false, false);
        slider->SetRange(0, 255, false);
        // The two ends of the range and about its middle. The slider at 255 is also the disabled
        // one.
        slider->SetPos(i == 0 ? 0 : i == 1 ? 128 : 255);
        if (i == 2) slider->EnableSlider(false);
    }

    // Group boxes in both styles.
    auto* g1 = new CXPGroupBox(&dlg);
    g1->setGeometry(20, 530, 200, 90);
    g1->SetCaptionTextColor(g_SkinTextColor)
        .SetBackgroundColor(g_SkinDialogColor, g_SkinDialogColor)
        .SetBorderColor(g_SkinControlColor)
        .SetFontBold(true)
        .SetText("Video");
    auto* g2 = new CXPGroupBox(&dlg);
    g2->setGeometry(240, 530, 200, 90);
    g2->SetGroupStyle(1).SetCaptionTextColor(g_SkinTextColor).SetBorderColor(g_SkinControlColor)
        .SetBackgroundColor(g_SkinControlColor, g_SkinDialogColor).SetAlignment(1).SetText("Window style");

    // Calendar with marks and a selection.
    auto* cal = new CMonthCalendarWnd(&dlg);
    cal->setGeometry(470, 300, 224, 200);
    cal->SetDate(2026, 12, 14);
    // None of the marked days is the 14th, the date set above, so marks and selection show on
    // different days.
    for (int d : {1, 2, 6, 9, 13}) cal->SetDayMark(uint16_t(d), 1);

    // The dialog has to be shown before the checks below: isVisible() is false for the children of
    // a hidden window.
    dlg.show();
    const QImage shot = SaveScreenshot(&dlg, "controls_gallery");
    // The checks below use widget coordinates as pixel coordinates in the picture, which holds
    // only if the two are the same size.
    EXPECT_EQ(shot.size(), QSize(960, 640));

    // Every control stands whole inside the dialog, none over another.
    std::vector<QWidget*> placed;
    // Direct children only: the inner parts of a control, such as a list's scroll bars, lie over
    // their parent by design. Hidden children and those that are windows of their own take no room
    // in the dialog.
    for (QWidget* w : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && !w->isWindow()) placed.push_back(w);
    // Each pair is compared once, as j starts after i. Rectangles that only touch do not
    // intersect, so controls may stand edge to edge.
    for (size_t i = 0; i < placed.size(); ++i) {
        const QRect a = placed[i]->geometry();
        EXPECT_TRUE(dlg.rect().contains(a)) << placed[i]->metaObject()->className();
        for (size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(a.intersects(placed[j]->geometry()))
                << placed[i]->metaObject()->className() << " over " << placed[j]->metaObject()->className()
                << " at " << a.x() << "," << a.y();
    }
    // A button's states are told apart on the screen.
    const auto area = [&](QWidget* w) { return shot.copy(w->geometry()); };
    std::vector<QImage> looks;
    // The outer loop goes over the names, so looks[i] belongs to states[i] whatever the order of
    // the children. The focused button is left out.
    for (int i = 0; i < 4; ++i)
        for (QObject* o : dlg.children())
            if (auto* b = qobject_cast<CSkinButton*>(o); b && b->text() == states[i]) looks.push_back(area(b));
    // Any other count ends the test here: a missing button would shift the names in the messages
    // below, and more than five looks would read past the end of states.
    ASSERT_EQ(looks.size(), 4u);
    for (size_t i = 0; i < looks.size(); ++i)
        for (size_t j = i + 1; j < looks.size(); ++j)
            EXPECT_NE(looks[i], looks[j]) << states[i] << " as " << states[j];
    EXPECT_NE(area(check), area(plain)) << "the check box shows its mark";
    // The white caption is drawn white.
    const QImage whiteLook = area(white);
    // One pure white pixel is enough. Most edge pixels of smoothed letters are blends, so no fixed
    // place in the caption is tested.
    bool hasWhite = false;
    for (int y = 0; y < whiteLook.height() && !hasWhite; ++y)
        for (int x = 0; x < whiteLook.width() && !hasWhite; ++x)
            hasWhite = QColor(whiteLook.pixel(x, y)) == Qt::white;
    EXPECT_TRUE(hasWhite);
    // The list sorted by its channel column, the selected row drawn apart from the others.
    EXPECT_EQ(list->item(0, 1)->text().toStdString(), "Camera 1");
    // Reads the row's background: 4 pixels in from the right edge of the channel cell, clear of
    // the short text at its left. visualItemRect() is in viewport coordinates, so the point is
    // mapped to the dialog before the picture is read.
    const auto rowPixel = [&](int row) {
        const QRect cell = list->visualItemRect(list->item(row, 1));
        return shot.pixel(list->viewport()->mapTo(&dlg, QPoint(cell.right() - 4, cell.center().y())));
    };
    EXPECT_NE(rowPixel(2), rowPixel(1));
    EXPECT_EQ(rowPixel(1), rowPixel(3));
    // The half-full progress bar: filled up to its middle in a colour that stands out, empty after it.
    const QRect half(20, 375 + 22, 340, 14);
    const QColor filled = shot.pixel(half.left() + 160, half.center().y());
    EXPECT_EQ(filled, SkinContrastColor(g_SkinControlColor, g_SkinDialogColor));
    EXPECT_NE(filled, fromColorRef(g_SkinDialogColor));
    EXPECT_EQ(QColor(shot.pixel(half.left() + 180, half.center().y())), fromColorRef(g_SkinDialogColor));

    // The tip, as its own window.
    QPoint anchor(600, 500);
    // The lambda reads anchor by reference, so anchor is declared before the tip and outlives it.
    CInfoTipWnd tip({}, [&] { return anchor; });
    tip.Create(&dlg);
    tip.Show("Device 3\n192.168.1.13:37777", &anchor);
    // Calls the timer's callback by hand instead of waiting for the delay to pass.
    tip.ShowTimer()->onTimeout();
    SaveScreenshot(&tip, "info_tip");
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.Text().toStdString(), "Device 3\n192.168.1.13:37777");
    // Big enough for both lines.
    EXPECT_GE(tip.width(), tip.fontMetrics().horizontalAdvance("192.168.1.13:37777"));
    EXPECT_GE(tip.height(), 2 * tip.fontMetrics().height());
}

}  // namespace
