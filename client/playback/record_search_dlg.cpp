/*
 * Builds a form of four label-and-field rows and turns its fields into the texts of a search.
 * Reset fills the fields, and the channel box is empty until it has run; GetSelection reads them
 * and leaves the check of the times to formatSelection. The channel key travels as the data of the
 * combo entry, so the entry's text is never parsed.
 */
#include "client/playback/record_search_dlg.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QTimeEdit>

#include "client/playback/playback_texts.h"
#include "client/shell/controls/message_box.h"
#include "client/shell/controls/skin_combo.h"
#include "client/store/device_table.h"
#include "platform/clock.h"

CRecordSearchDlg::CRecordSearchDlg(QWidget* parent) : QWidget(parent) {
    // Same order as the fields in resizeEvent, which pairs the two arrays by index.
    const char* labels[4] = {"Select Channel:", "Choose date:", "Start Time:", "End Time:"};
    for (int i = 0; i < 4; ++i) {
        m_labels[i] = new QLabel(PbText(labels[i]), this);
        m_labels[i]->setStyleSheet("color: white");
    }
    m_channel = new CSkinComboBox(this);
    m_channel->setObjectName("1347");
    m_date = new QDateEdit(this);
    m_date->setObjectName("1230");
    m_date->setDisplayFormat("yyyy-MM-dd");
    m_date->setCalendarPopup(true);
    m_start = new QTimeEdit(this);
    m_start->setObjectName("1231");
    m_end = new QTimeEdit(this);
    m_end->setObjectName("1232");
    for (QTimeEdit* t : {m_start, m_end}) t->setDisplayFormat("HH:mm:ss");
    showMessage = [this](const QString& text) { ShowMessageBox(text, QString(), false, this); };
}

void CRecordSearchDlg::Reset(time_t today) {
    const struct tm lt = LocalTime(today);
    // tm_year counts from 1900 and tm_mon from 0: 124, 0 and 31 give 2024-01-31.
    m_date->setDate(QDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday));
    m_start->setTime(QTime(0, 0, 0));
    m_end->setTime(QTime(23, 59, 59));
    // Clearing first keeps a second Reset from listing the channels twice.
    m_channel->clear();
    for (const ChannelEntry& e : channelEntries(g_DeviceTable, kMaxDevices))
        m_channel->addItem(QString::fromStdWString(e.text), e.key);
    m_channel->setCurrentIndex(m_channel->count() > 0 ? 0 : -1);
}

bool CRecordSearchDlg::GetSelection(SearchSelection* out, QDate* date) {
    const QTime s = m_start->time(), e = m_end->time();
    const QDate d = m_date->date();
    // With no channel selected the key is -1; that alone does not make the call fail.
    const int key = m_channel->currentIndex() >= 0 ? m_channel->currentData().toInt() : -1;
    // On refusal neither *out nor *date is changed.
    if (!formatSelection(key, d.year(), d.month(), d.day(), {s.hour(), s.minute(), s.second()},
                         {e.hour(), e.minute(), e.second()}, out)) {
        showMessage(PbText("Not be less than the start time end time!"));
        return false;
    }
    *date = d;
    return true;
}

void CRecordSearchDlg::resizeEvent(QResizeEvent*) {
    // Four label-and-field rows over the panel's width.
    const int w = width() - 8;
    const int rowH = height() / 4;
    QWidget* fields[4] = {m_channel, m_date, m_start, m_end};
    for (int i = 0; i < 4; ++i) {
        m_labels[i]->setGeometry(4, i * rowH + 2, w / 2 - 10, 20);
        // In a panel 208 pixels wide w is 200: labels take x 4 to 94, fields the 110 pixels after
        // that, ending 4 short of the right edge.
        fields[i]->setGeometry(4 + w / 2 - 10, i * rowH + 2, w - w / 2 + 10, 22);
    }
}

void CRecordSearchDlg::keyPressEvent(QKeyEvent* e) {
    // Accepting the event stops Qt from passing these keys on to the parent widget.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return e->accept();
    QWidget::keyPressEvent(e);
}
