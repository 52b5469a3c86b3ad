/*
 * Builds the controls the parameter pages are laid out with and checks that a camera is logged in
 * before a page acts. Each control is created as a child of the page, which deletes it. Lists,
 * edits and check boxes take their numeric id as object name, and English text goes through Tx
 * before it is shown.
 */
#include "client/settings/param_page.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>

#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"
#include "client/shell/controls/skin_resources.h"

// The dialog is the Qt parent and deletes the page, so the reference m_dlg stays valid for the
// page's life.
CParamPage::CParamPage(CDeviceParamDlg& dlg, int templateId) : QWidget(&dlg), m_dlg(dlg) {
    setObjectName(QString::number(templateId));
}

TranslateFn CParamPage::Words() {
    return [](const char* english) { return Tx(english).toStdString(); };
}

bool CParamPage::RequireLogin() {
    if (Handle() != 0) return true;
    Say("No connection!");
    return false;
}

QLabel* CParamPage::Label(const char* english, int x, int y, int w) {
    auto* l = new QLabel(Tx(english), this);
    l->setGeometry(x, y, w, 22);
    return l;
}

CSkinComboBox* CParamPage::List(int id, int x, int y, int w) {
    auto* c = new CSkinComboBox(this);
    c->setObjectName(QString::number(id));
    c->setGeometry(x, y, w, 22);
    return c;
}

CSkinEdit* CParamPage::Edit(int id, int x, int y, int w) {
    auto* e = new CSkinEdit(this);
    e->setObjectName(QString::number(id));
    e->setGeometry(x, y, w, 22);
    return e;
}

CSkinButton* CParamPage::Button(int id, const char* english, int x, int y, int w) {
    CSkinButton* b = PageButton(this, id, english);
    b->setGeometry(x, y, w, 25);
    return b;
}

QCheckBox* CParamPage::Check(int id, const char* english, int x, int y, int w) {
    auto* c = new QCheckBox(Tx(english), this);
    c->setObjectName(QString::number(id));
    c->setGeometry(x, y, w, 22);
    return c;
}

// Setting the index from code does not emit activated, so a handler connected to that signal does
// not run here.
void CParamPage::Fill(CSkinComboBox* list, std::initializer_list<const char*> englishItems) {
    list->clear();
    for (const char* item : englishItems) list->addItem(Tx(item));
    list->setCurrentIndex(0);
}
