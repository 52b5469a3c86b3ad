#pragma once
// CSkinIPAddressCtrl: an IPv4 address control of four number fields (0..255 each) behind the same thin
// frame as CSkinEdit. It keeps the keys of the system's address control: a third digit, '.' or space
// moves on to the next field, the arrows and Backspace cross into the neighbouring field at its edge, and
// a value outside a field's range is put back to the nearest end when the field is left.
#include <QWidget>
#include <array>
#include <cstdint>

class QLineEdit;

class CSkinIPAddressCtrl : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kFieldCount = 4;

    explicit CSkinIPAddressCtrl(QWidget* parent = nullptr);

    // The address in host order: field 0 is the high byte.
    void SetAddress(uint32_t address);
    void SetAddress(uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3);
    // Returns the number of fields that are not blank; blank fields read as 0.
    int GetAddress(uint32_t& address) const;
    int GetAddress(uint8_t& f0, uint8_t& f1, uint8_t& f2, uint8_t& f3) const;
    void ClearAddress();
    bool IsBlank() const;
    // Limits one field (0..3) to [lower, upper]; lower above upper is refused.
    bool SetFieldRange(int field, uint8_t lower, uint8_t upper);
    void SetFieldFocus(int field);
    // "a.b.c.d", or empty while any field is blank.
    QString Text() const;

    QLineEdit* Field(int field) const { return m_fields[size_t(field)]; }

  signals:
    // A field's value changed and the field was left (or clamped); value -1 for a blank field.
    void FieldChanged(int field, int value);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    int FieldIndex(QObject* watched) const;
    int FieldValue(int field) const;  // -1 when blank
    void CommitField(int field);      // clamp to the range and report a change
    void FocusField(int field, bool caretAtEnd);
    void LayoutFields();

    std::array<QLineEdit*, kFieldCount> m_fields{};
    std::array<uint8_t, kFieldCount> m_lower{0, 0, 0, 0};
    std::array<uint8_t, kFieldCount> m_upper{255, 255, 255, 255};
    std::array<int, kFieldCount> m_reported{-1, -1, -1, -1};
};
