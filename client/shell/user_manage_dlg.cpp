/*
 * Builds the controls of the user page and moves data between them and m_model. The button
 * handlers call the model first, then ShowEdits copies the model's edits into the controls and
 * ApplyModes sets what is enabled; Delete, a successful Save and Refresh go through FillList,
 * which rebuilds the table and does both. Typed text lives only in the controls until the Save
 * handler collects it, so a ShowEdits in between discards it.
 */
#include "client/shell/user_manage_dlg.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "client/shell/controls/group_box.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_list.h"
#include "client/shell/controls/skin_resources.h"
#include "client/shell/controls/skin_scrollbar.h"
#include "client/shell/current_user.h"
#include "client/shell/ui_text.h"

namespace {

QString Tr(const char* english) {
    return QString::fromStdString(TranslateText(english));
}

}  // namespace

CUserManageDlg::CUserManageDlg(QWidget* parent, CDataStore* store, IMessages* messages,
                               std::function<void()> onUserChanged)
    : QWidget(parent), m_model(store, messages, std::move(onUserChanged)) {
    setObjectName("275");
    const QColor text = fromColorRef(g_SkinTextColor);
    m_group = new CXPGroupBox(Tr("Information"), this);
    m_group->setObjectName("1322");
    m_group->SetCaptionTextColor(g_SkinTextColor)
        .SetBackgroundColor(g_SkinDialogColor, g_SkinDialogColor)
        .SetBorderColor(g_SkinControlColor)
        .SetFontBold(true);
    m_level = new CSkinComboBox(this);
    m_level->setObjectName("1242");
    // Items go in by level, so the combo index is the level: the Save handler passes
    // currentIndex() on as the level and ShowEdits sets the index from it.
    for (int level = 0; level < 3; ++level) m_level->addItem(QString::fromStdString(LevelName(level)));
    auto button = [&](const char* english, int id) {
        auto* b = new CSkinButton(Tr(english), this);
        // The decimal object name is the key Button() searches by; Button(1056), for example,
        // finds m_save.
        b->setObjectName(QString::number(id));
        b->resize(80, 25);
        b->SetBitmap(g_SkinBitmaps[4], CSkinButton::kKeepPosition, CSkinButton::kKeepPosition);
        b->SetTextColor(g_SkinTextColor);
        return b;
    };
    m_cancel = button("Cancel", 1058);
    m_modify = button("Modify", 1054);
    m_list = new CSkinListCtrl(this);
    m_list->setObjectName("1071");
    m_add = button("Add", 1055);
    m_save = button("Save", 1056);
    m_delete = button("Delete", 1057);
    auto edit = [&](int id, bool masked) {
        auto* e = new CSkinEdit(this);
        e->setObjectName(QString::number(id));
        if (masked) e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(64);
        return e;
    };
    m_name = edit(1050, false);
    m_password = edit(1051, true);
    m_confirm = edit(1082, true);
    // Only mirrors the id of the model's edits. Save takes the id from m_model, not from this
    // hidden field.
    m_id = new QLineEdit(this);
    m_id->setObjectName("1325");
    m_id->hide();
    // Keep this order in step with fields[] in Layout, which places label i beside field i.
    const char* labels[4] = {"User Name:", "Password:", "Confirm Password:", "Permissions:"};
    const int labelIds[4] = {1065, 1066, 1081, 1324};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(Tr(labels[i]), this);
        label->setObjectName(QString::number(labelIds[i]));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, text);
        label->setPalette(pal);
        m_labels[i] = label;
    }
    // The list: hidden password, ID and level columns carry nothing the page needs to show.
    m_list->setColumnCount(5);
    m_list->setHorizontalHeaderLabels({"", "", QString::fromStdString(UiText("Users")),
                                       QString::fromStdString(UiText("Permissions")), ""});
    const int widths[5] = {0, 0, 120, 100, 0};
    for (int c = 0; c < 5; ++c) {
        m_list->setColumnWidth(c, widths[c]);
        m_list->setColumnHidden(c, widths[c] == 0);
    }
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->setDefaultSectionSize(20);
    if (!g_SkinBitmaps[1].isNull()) AttachSkinScrollBars(m_list, g_SkinBitmaps[1]);
    // FillList puts Rows()[r] into table row r, so the table's row number can go to Select
    // unchanged. ApplyModes is not needed here because Select leaves the mode alone and Enables
    // does not depend on the selection.
    connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] {
        auto rows = m_list->selectionModel()->selectedRows();
        m_model.Select(rows.isEmpty() ? -1 : rows.first().row());
        ShowEdits();
    });
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        m_model.Add();
        ShowEdits();
        ApplyModes();
    });
    // With nothing selected the model shows a message and stays in browse mode, so the two calls
    // after it just show the same state again.
    connect(m_modify, &QAbstractButton::clicked, this, [this] {
        m_model.Modify();
        ShowEdits();
        ApplyModes();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        m_model.Cancel();
        ShowEdits();
        ApplyModes();
    });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        m_model.Delete();
        // The table is rebuilt even when the deletion was refused or declined; the model's
        // selection is still set then and FillList selects that row again.
        FillList();
    });
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        UserEdits typed{m_name->text().toStdString(), m_password->text().toStdString(),
                        m_confirm->text().toStdString(), m_level->currentIndex(), m_model.Edits().id};
        // After a refusal ShowEdits is left out on purpose: it would clear the typed name and
        // passwords, which the user can now correct and save again.
        if (m_model.Save(typed)) FillList();
        else ApplyModes();
    });
    // Has to come last, since filling the page touches the list, the edits, the combo and all five
    // buttons.
    Refresh();
}

CSkinButton* CUserManageDlg::Button(int id) const {
    for (CSkinButton* b : {m_cancel, m_modify, m_add, m_save, m_delete})
        if (b->objectName().toInt() == id) return b;
    return nullptr;
}

void CUserManageDlg::Refresh() {
    m_model.Refresh();
    FillList();
}

void CUserManageDlg::FillList() {
    // Emptying the table changes its selection. Without the block, itemSelectionChanged would call
    // Select(-1) and the model would lose its selection before selectRow reads it below.
    QSignalBlocker block(m_list);
    // Going to zero rows deletes the old items; the table owns every item given to setItem.
    m_list->setRowCount(0);
    const auto& rows = m_model.Rows();
    m_list->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const UserRow& row = rows[r];
        const QString cells[5] = {QString(), QString::number(row.id), QString::fromStdString(row.name),
                                  QString::fromStdString(LevelName(row.level)), QString::number(row.level)};
        for (int c = 0; c < 5; ++c) m_list->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    if (m_model.Selection() >= 0) m_list->selectRow(m_model.Selection());
    // The blocked signal did not run the selection handler, so the edits are filled by hand here.
    ShowEdits();
    ApplyModes();
}

// Overwrites whatever is typed with the model's edits. The password fields are cleared rather than
// filled, and an id of -1 shows as empty text.
void CUserManageDlg::ShowEdits() {
    const UserEdits& e = m_model.Edits();
    m_name->setText(QString::fromStdString(e.name));
    m_password->clear();
    m_confirm->clear();
    m_id->setText(e.id >= 0 ? QString::number(e.id) : QString());
    m_level->setCurrentIndex(e.level);
}

void CUserManageDlg::ApplyModes() {
    const UserPageEnables en = m_model.Enables();
    m_add->setEnabled(en.add);
    m_modify->setEnabled(en.modify);
    m_delete->setEnabled(en.del);
    m_save->setEnabled(en.save);
    m_cancel->setEnabled(en.cancel);
    m_name->setEnabled(en.nameEdit);
    m_password->setEnabled(en.passwordEdits);
    m_confirm->setEnabled(en.passwordEdits);
    m_level->setEnabled(en.levelList);
    // The list is locked while a user is added or modified, so the selected row cannot change
    // under the edits.
    m_list->setEnabled(m_model.Browsing());
}

// Only the list follows the page's height; everything else has a fixed place. The buttons are 80
// wide and 80 apart, so they touch and end at 680, level with the right edge of the group box.
void CUserManageDlg::Layout() {
    m_list->setGeometry(10, 10, 250, height() - 20);
    const int xs[5] = {280, 360, 440, 520, 600};
    CSkinButton* order[5] = {m_add, m_modify, m_delete, m_save, m_cancel};
    for (int i = 0; i < 5; ++i) order[i]->setGeometry(xs[i], 250, 80, 25);
    m_group->setGeometry(280, 10, 400, 220);
    QWidget* fields[4] = {m_name, m_password, m_confirm, m_level};
    for (int i = 0; i < 4; ++i) {
        // Rows are 35 apart: the confirmation (i = 2) sits at y = 130 and its label at 135. Labels
        // end at x = 419, just before the fields at 420.
        fields[i]->setGeometry(420, 60 + 35 * i, 140, 20);
        // A little wider than the edits' gap allows in the template, so "Confirm Password:" fits.
        m_labels[i]->setGeometry(315, 65 + 35 * i, 104, 20);
        // The group box is a sibling, not the parent, and its rectangle covers the fields and
        // labels, so they are raised in front of it.
        fields[i]->raise();
        m_labels[i]->raise();
    }
}

void CUserManageDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CUserManageDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fromColorRef(g_SkinDialogColor));
}

void CUserManageDlg::keyPressEvent(QKeyEvent* event) {
    // Returning without the base call leaves the event accepted. QWidget::keyPressEvent would
    // ignore it and pass it to the parent, where a dialog could close or press its default button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QWidget::keyPressEvent(event);
}
