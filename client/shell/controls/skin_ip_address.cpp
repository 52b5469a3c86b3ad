/*
 * Builds one address editor out of four line edits whose key and focus events pass through a
 * single event filter. The texts in the edits are the only store of the address; getters parse
 * them afresh on each call. Moving between fields runs through FocusField, and the focus loss this
 * causes in the old field brings CommitField, which clamps the text and emits FieldChanged.
 * m_reported remembers the value last set or announced for each field, so that a field left
 * unchanged stays silent.
 */
#include "client/shell/controls/skin_ip_address.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace {
const QColor kFrameColor(95, 142, 164);
constexpr int kDotWidth = 6;
}  // namespace

CSkinIPAddressCtrl::CSkinIPAddressCtrl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // One validator serves all four edits, and the control owns it. It admits digits only, not the
    // range, so 300 can be typed and is corrected in CommitField.
    auto* validator = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this);
    for (int i = 0; i < kFieldCount; ++i) {
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(validator);
        field->setObjectName(QString("field%1").arg(i));
        field->installEventFilter(this);
        // A third digit completes the field.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            // textEdited fires for user edits only, so SetAddress never moves the focus. The caret
            // test keeps an edit inside the number in place: typing 2 in front of "55" gives "255"
            // with the caret at 1, and the focus stays.
            if (text.size() == 3 && m_fields[size_t(i)]->cursorPosition() == 3 && i + 1 < kFieldCount) {
                FocusField(i + 1, false);
            }
        });
        m_fields[size_t(i)] = field;
    }
    setFocusProxy(m_fields[0]);
    resize(140, 22);
    // Qt holds back the resize event of a hidden widget until it is shown, so the fields are
    // placed here directly.
    LayoutFields();
}

void CSkinIPAddressCtrl::SetAddress(uint32_t address) {
    // Each cast keeps the low byte of the shifted value: 0xC0A8010A becomes 192, 168, 1, 10.
    SetAddress(uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address));
}

void CSkinIPAddressCtrl::SetAddress(uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3) {
    const uint8_t values[kFieldCount] = {f0, f1, f2, f3};
    for (int i = 0; i < kFieldCount; ++i) {
        m_fields[size_t(i)]->setText(QString::number(values[i]));
        // Recorded as already reported, so leaving the field afterwards emits nothing unless its
        // value differs from the one set here.
        m_reported[size_t(i)] = values[i];
    }
}

int CSkinIPAddressCtrl::GetAddress(uint32_t& address) const {
    address = 0;
    int filled = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        const int v = FieldValue(i);
        if (v >= 0) ++filled;
        // Shifts the earlier fields up by one byte each time. Fields 10, blank, 0, 5 give
        // 0x0A000005 and a return value of 3.
        address = (address << 8) | uint32_t(v < 0 ? 0 : v);
    }
    return filled;
}

int CSkinIPAddressCtrl::GetAddress(uint8_t& f0, uint8_t& f1, uint8_t& f2, uint8_t& f3) const {
    uint32_t address = 0;
    const int filled = GetAddress(address);
    f0 = uint8_t(address >> 24);
    f1 = uint8_t(address >> 16);
    f2 = uint8_t(address >> 8);
    f3 = uint8_t(address);
    return filled;
}

void CSkinIPAddressCtrl::ClearAddress() {
    for (int i = 0; i < kFieldCount; ++i) {
        m_fields[size_t(i)]->clear();
        m_reported[size_t(i)] = -1;
    }
}

bool CSkinIPAddressCtrl::IsBlank() const {
    for (int i = 0; i < kFieldCount; ++i) {
        if (FieldValue(i) >= 0) return false;
    }
    return true;
}

// Only stores the limits. A number already in the field is left as it is until the next
// CommitField.
bool CSkinIPAddressCtrl::SetFieldRange(int field, uint8_t lower, uint8_t upper) {
    if (field < 0 || field >= kFieldCount || lower > upper) return false;
    m_lower[size_t(field)] = lower;
    m_upper[size_t(field)] = upper;
    return true;
}

void CSkinIPAddressCtrl::SetFieldFocus(int field) {
    if (field < 0 || field >= kFieldCount) return;
    FocusField(field, true);
}

QString CSkinIPAddressCtrl::Text() const {
    QStringList parts;
    for (int i = 0; i < kFieldCount; ++i) {
        const int v = FieldValue(i);
        if (v < 0) return {};
        parts << QString::number(v);
    }
    return parts.join('.');
}

int CSkinIPAddressCtrl::FieldIndex(QObject* watched) const {
    for (int i = 0; i < kFieldCount; ++i) {
        if (m_fields[size_t(i)] == watched) return i;
    }
    return -1;
}

int CSkinIPAddressCtrl::FieldValue(int field) const {
    const QString text = m_fields[size_t(field)]->text();
    return text.isEmpty() ? -1 : text.toInt();
}

// With the range 0 to 255, "300" becomes "255" and "007" becomes "7". A blank field has the value
// -1 and skips the clamp, so it stays blank even if the lower limit is above 0.
void CSkinIPAddressCtrl::CommitField(int field) {
    int value = FieldValue(field);
    if (value >= 0) {
        const int clamped = std::clamp(value, int(m_lower[size_t(field)]), int(m_upper[size_t(field)]));
        if (clamped != value || m_fields[size_t(field)]->text() != QString::number(clamped)) {
            m_fields[size_t(field)]->setText(QString::number(clamped));  // also drops leading zeros
        }
        value = clamped;
    }
    if (value != m_reported[size_t(field)]) {
        // Updated before the signal, so a slot that causes another commit of this field does not
        // get the same value reported twice.
        m_reported[size_t(field)] = value;
        emit FieldChanged(field, value);
    }
}

void CSkinIPAddressCtrl::FocusField(int field, bool caretAtEnd) {
    QLineEdit* edit = m_fields[size_t(field)];
    edit->setFocus(Qt::OtherFocusReason);
    if (caretAtEnd) {
        edit->setCursorPosition(int(edit->text().size()));
    } else {
        // With everything selected, the next digit typed replaces the old number instead of being
        // refused by the length limit.
        edit->selectAll();
    }
}

bool CSkinIPAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
    const int i = FieldIndex(watched);
    if (i < 0) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        CommitField(i);
        // Returning false lets the line edit handle its own focus loss as well.
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    QLineEdit* edit = m_fields[size_t(i)];
    const auto* key = static_cast<QKeyEvent*>(event);
    const int pos = edit->cursorPosition();
    // A selection counts as neither edge, so the first arrow press or Backspace acts on the
    // selection inside the field.
    const bool atEnd = pos == int(edit->text().size()) && !edit->hasSelectedText();
    const bool atStart = pos == 0 && !edit->hasSelectedText();
    switch (key->key()) {
        case Qt::Key_Period:
        case Qt::Key_Space:
            // Moves on only from a field that holds a number; never types into the field.
            if (!edit->text().isEmpty() && i + 1 < kFieldCount) FocusField(i + 1, false);
            return true;
        case Qt::Key_Right:
            if (atEnd && i + 1 < kFieldCount) {
                FocusField(i + 1, false);
                // Drops the selection FocusField has just made and leaves the caret at the left
                // edge, where the arrow enters the field.
                m_fields[size_t(i + 1)]->setCursorPosition(0);
                return true;
            }
            return false;
        case Qt::Key_Left:
            if (atStart && i > 0) {
                FocusField(i - 1, true);
                return true;
            }
            return false;
        case Qt::Key_Backspace:
            if (atStart && i > 0) {
                // Consuming the key means that crossing deletes nothing; the next Backspace
                // removes the last digit of the previous field.
                FocusField(i - 1, true);
                return true;
            }
            return false;
        default:
            return false;
    }
}

void CSkinIPAddressCtrl::LayoutFields() {
    // Takes off the two frame pixels and three dot gaps. At a width of 140 this leaves 120, so the
    // fields are 30 wide and start at 1, 37, 73 and 109. A remainder of the division stays empty
    // on the right.
    const int inner = width() - 2 - 3 * kDotWidth;
    const int fieldWidth = std::max(inner / kFieldCount, 8);
    int x = 1;
    for (int i = 0; i < kFieldCount; ++i) {
        m_fields[size_t(i)]->setGeometry(x, 1, fieldWidth, height() - 2);
        x += fieldWidth + kDotWidth;
    }
}

void CSkinIPAddressCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutFields();
}

void CSkinIPAddressCtrl::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    // The gaps take the base colour of field 0, so the edits and the dots between them look like
    // one surface.
    p.fillRect(rect(), m_fields[0]->palette().color(QPalette::Base));
    p.setPen(isEnabled() ? m_fields[0]->palette().color(QPalette::Text)
                         : palette().color(QPalette::Disabled, QPalette::Text));
    for (int i = 0; i + 1 < kFieldCount; ++i) {
        const QRect f = m_fields[size_t(i)]->geometry();
        p.drawText(QRect(f.right() + 1, f.top(), kDotWidth, f.height()), Qt::AlignCenter, ".");
    }
    p.setPen(kFrameColor);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
