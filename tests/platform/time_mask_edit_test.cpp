/*
 * Types real key events into the masked time field and compares the text it holds with the time it
 * reads out. Blank positions stay in the text as spaces around the colon. The fixture connects the
 * field to a recording beeper and dialogs, so a refused entry can be counted.
 */
#include "platform/errors.h"
#include "platform/ui/application.h"
#include "platform/ui/time_mask_edit.h"
#include "support/fake_platform.h"

#include <QTest>
#include <gtest/gtest.h>

namespace lembrix::platform {
namespace {

class TimeMaskEditTest : public ::testing::Test {
protected:
    TimeMaskEditTest() : edit(app, beeper, formats) {}
    testing::RecordingDialogs dialogs;
    testing::RecordingBeeper beeper;
    Application app{dialogs};
    FormatSettings formats = FormatSettings::brazilianPortuguese();
    // Declared last because its constructor takes the app, beeper and formats above, and members
    // are built in declaration order.
    TimeMaskEdit edit;
};

TEST_F(TimeMaskEditTest, TextKeepsEveryPositionAndReadsOnlyCompleteTimes) {
    EXPECT_EQ(edit.maskedText(), "  :  ");
    EXPECT_EQ(edit.text(), "  :  ");
    // A typed colon jumps to the minutes, so "9:05" leaves the second hour place blank yet still
    // reads. "24:00" stays as text and fails only when read.
    struct Case {
        const char* keys;
        const char* masked;
        QTime time; // invalid: not a time
    } cases[] = {
        {"1456", "14:56", {14, 56}},   {" 905", " 9:05", {9, 5}}, {"9:05", "9 :05", {9, 5}},
        {"125", "12:5 ", {}},          {"12", "12:  ", {}},       {"", "  :  ", {}},
        {"2400", "24:00", {}},         {"1260", "12:60", {}},     {"ab12", "12:  ", {}},
        {"123456", "12:34", {12, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        edit.clearTime();
        QTest::keyClicks(&edit, c.keys);
        EXPECT_EQ(edit.maskedText(), c.masked);
        if (c.time.isValid())
            EXPECT_EQ(edit.time(), c.time);
        else
            EXPECT_THROW(edit.time(), ConversionError);
    }
}

TEST_F(TimeMaskEditTest, BackspaceAndDeleteBlankPositionsAndSkipTheSeparator) {
    edit.setMaskedText("14:56");
    // Position 3 follows the colon: Backspace steps over it and blanks the 4 at position 1.
    edit.setCursorPosition(3);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.maskedText(), "1 :56");
    EXPECT_EQ(edit.cursorPosition(), 1);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.maskedText(), "1 :56"); // already blank
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.maskedText(), "  :  ");
    EXPECT_TRUE(edit.isBlank());
}

TEST_F(TimeMaskEditTest, EnterChecksTheTextAndASingleHourDigitMovesRight) {
    edit.setMaskedText("9 :05");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.maskedText(), " 9:05");
    EXPECT_EQ(beeper.beeps, 0);
    // Unlike a lone hour digit, a lone minute digit is not accepted.
    edit.setMaskedText(" 9: 5");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(beeper.beeps, 1);
    EXPECT_EQ(dialogs.boxes.size(), 1u); // no hook installed: the platform box
}

} // namespace
} // namespace lembrix::platform
