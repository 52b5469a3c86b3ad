// The address control: the keys that move between its four fields, the range clamp and the address
// read back in host order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "client/shell/controls/skin_ip_address.h"

namespace {

class IpAddressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ctl.setGeometry(10, 10, 160, 22);
        ctl.show();
        ctl.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ctl));
        ctl.SetFieldFocus(0);
    }
    // The field that has the keyboard focus, -1 when none of the four.
    int FocusedField() const {
        for (int i = 0; i < 4; ++i) {
            if (ctl.Field(i)->hasFocus()) return i;
        }
        return -1;
    }
    // Keys go where the focus is, as they would from the keyboard.
    void Type(const QString& keys) {
        for (QChar c : keys) QTest::keyClicks(QApplication::focusWidget(), QString(c));
    }
    void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    CSkinIPAddressCtrl ctl;
};

TEST_F(IpAddressTest, ThirdDigitAndDotMoveOnAndAddressReadsBackInHostOrder) {
    QSignalSpy changed(&ctl, &CSkinIPAddressCtrl::FieldChanged);
    Type("192");  // a third digit moves on
    EXPECT_EQ(FocusedField(), 1);
    Type("168.");  // a dot after a full field adds nothing
    EXPECT_EQ(FocusedField(), 2);
    Type("1.");
    EXPECT_EQ(FocusedField(), 3);
    Type("20");
    ctl.Field(3)->clearFocus();
    uint32_t address = 0;
    EXPECT_EQ(ctl.GetAddress(address), 4);
    EXPECT_EQ(address, 0xC0A80114u);
    EXPECT_EQ(ctl.Text(), "192.168.1.20");
    ASSERT_EQ(changed.count(), 4);
    EXPECT_EQ(changed.at(3).at(0).toInt(), 3);
    EXPECT_EQ(changed.at(3).at(1).toInt(), 20);
}

TEST_F(IpAddressTest, DotOnAnEmptyFieldAndLettersAreIgnored) {
    Type(".");
    EXPECT_EQ(FocusedField(), 0);
    Type("a1b");
    EXPECT_EQ(ctl.Field(0)->text(), "1");
    Type(" ");  // space moves on as the dot does
    EXPECT_EQ(FocusedField(), 1);
}

TEST_F(IpAddressTest, ArrowsAndBackspaceCrossFieldsOnlyAtTheEdge) {
    ctl.SetAddress(10, 20, 30, 40);
    ctl.SetFieldFocus(1);  // caret at the end of "20"
    Key(Qt::Key_Left);     // inside the field: stays
    EXPECT_EQ(FocusedField(), 1);
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);  // at its start: to the end of field 0
    EXPECT_EQ(FocusedField(), 0);
    EXPECT_EQ(ctl.Field(0)->cursorPosition(), 2);
    Key(Qt::Key_Right);  // at the end: to the start of field 1
    EXPECT_EQ(FocusedField(), 1);
    EXPECT_EQ(ctl.Field(1)->cursorPosition(), 0);
    Key(Qt::Key_Backspace);  // at the start: back to field 0, nothing deleted
    EXPECT_EQ(FocusedField(), 0);
    EXPECT_EQ(ctl.Text(), "10.20.30.40");
    Key(Qt::Key_Backspace);  // an ordinary delete inside the field
    EXPECT_EQ(ctl.Field(0)->text(), "1");
}

TEST_F(IpAddressTest, OutOfRangeValuesArePutBackToTheNearestEndWhenTheFieldIsLeft) {
    ASSERT_TRUE(ctl.SetFieldRange(1, 10, 200));
    EXPECT_FALSE(ctl.SetFieldRange(2, 9, 8));
    EXPECT_FALSE(ctl.SetFieldRange(4, 0, 1));
    QSignalSpy changed(&ctl, &CSkinIPAddressCtrl::FieldChanged);
    Type("999");  // 999 in field 0 becomes 255 as the third digit moves on
    EXPECT_EQ(ctl.Field(0)->text(), "255");
    Type("5.");  // below field 1's range
    EXPECT_EQ(ctl.Field(1)->text(), "10");
    Type("007.");  // leading zeros go
    EXPECT_EQ(ctl.Field(2)->text(), "7");
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.at(0).at(1).toInt(), 255);
    EXPECT_EQ(changed.at(1).at(1).toInt(), 10);
}

TEST_F(IpAddressTest, BlankFieldsCountAndClearEmptiesEverything) {
    uint32_t address = 1;
    EXPECT_TRUE(ctl.IsBlank());
    EXPECT_EQ(ctl.GetAddress(address), 0);
    EXPECT_EQ(address, 0u);
    Type("10.");
    Type(".");  // an empty field 1: the dot stays there
    EXPECT_FALSE(ctl.IsBlank());
    EXPECT_EQ(ctl.GetAddress(address), 1);
    EXPECT_EQ(address, 0x0A000000u);
    EXPECT_EQ(ctl.Text(), "");
    ctl.SetAddress(0x7F000001u);
    EXPECT_EQ(ctl.Text(), "127.0.0.1");
    ctl.ClearAddress();
    EXPECT_TRUE(ctl.IsBlank());
}

}  // namespace
