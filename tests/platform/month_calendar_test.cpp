#include "platform/errors.h"
#include "platform/ui/application.h"
#include "platform/ui/month_calendar.h"
#include "support/fake_platform.h"

#include <QTest>
#include <gtest/gtest.h>

namespace lembrix::platform {
namespace {

class MonthCalendarTest : public ::testing::Test {
protected:
    // The calendar is built from app and formats, so both must stay declared above it.
    MonthCalendarTest() : calendar(app, formats, QDate(2024, 3, 31)) {
        calendar.resize(189, 113);
        calendar.onClick = [this] { events << "click " + calendar.date().toString("d/M"); };
        calendar.onChange = [this] { events << "change " + calendar.date().toString("d/M"); };
    }
    testing::RecordingDialogs dialogs;
    Application app{dialogs};
    FormatSettings formats = FormatSettings::brazilianPortuguese();
    MonthCalendar calendar;
    QStringList events;
};

TEST_F(MonthCalendarTest, ElementSettersIgnoreWhatIsOutOfRangeOrUnchanged) {
    // The steps run on one calendar, each from the date the last one left. Day 30 is refused
    // because month 2 has just been set and February 2024 ends on the 29th; year 2028 is taken
    // because that February has a 29th too.
    struct Step {
        const char* what;
        int value;
        QDate expected;
        bool fires;
    } steps[] = {
        {"day", 0, {2024, 3, 31}, false},     {"day", 31, {2024, 3, 31}, false},
        {"month", 13, {2024, 3, 31}, false},  {"month", 0, {2024, 3, 31}, false},
        {"year", 0, {2024, 3, 31}, false},    {"day", 29, {2024, 3, 29}, true},
        {"month", 2, {2024, 2, 29}, true},    {"day", 30, {2024, 2, 29}, false},
        {"year", 2023, {2024, 2, 29}, false}, // 29/2/2023 is no date: ignored
        {"year", 2028, {2028, 2, 29}, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.what) + " " + std::to_string(s.value));
        events.clear();
        if (std::string(s.what) == "day")
            calendar.setDay(s.value);
        else if (std::string(s.what) == "month")
            calendar.setMonth(s.value);
        else
            calendar.setYear(s.value);
        EXPECT_EQ(calendar.date(), s.expected);
        // A setter that takes effect calls onChange once and never onClick, so one event is the
        // most a step may add.
        EXPECT_EQ(events.size(), s.fires ? 1 : 0);
    }
}

TEST_F(MonthCalendarTest, WholeDateFiresOnceAndOnlyOnAChange) {
    calendar.setDate(QDate(2025, 6, 15));
    calendar.setDate(QDate(2025, 6, 15));
    // The second call sets the date already held and adds nothing.
    EXPECT_EQ(events, QStringList({"change 15/6"}));
}

TEST_F(MonthCalendarTest, SundayFirstWithBlankCellsOutsideTheMonth) {
    // March 2024 begins on a Friday: five blank cells, then 1..31, then blanks.
    EXPECT_EQ(calendar.cellOfDay(1), 5);
    // Day 0 stands for a blank cell. With the 1st in cell 5, the 31st falls in cell 5 + 30 = 35,
    // and the cells from 36 to 41 are blank again.
    EXPECT_EQ(calendar.dayOfCell(4), 0);
    EXPECT_EQ(calendar.dayOfCell(35), 31);
    EXPECT_EQ(calendar.dayOfCell(36), 0);
    EXPECT_EQ(calendar.dayOfCell(41), 0);
    // September 2024 begins on a Sunday: the 1st in the first cell.
    calendar.setDate(QDate(2024, 9, 1));
    EXPECT_EQ(calendar.cellOfDay(1), 0);
    EXPECT_EQ(calendar.cellOfDay(30), 29);
}

TEST_F(MonthCalendarTest, AClickFiresClickWithTheOldDateThenChange) {
    QTest::mouseClick(&calendar, Qt::LeftButton, {},
                      calendar.cellRect(calendar.cellOfDay(12)).center());
    EXPECT_EQ(events, QStringList({"click 31/3", "change 12/3"}));
    events.clear();
    QTest::mouseClick(&calendar, Qt::LeftButton, {},
                      calendar.cellRect(calendar.cellOfDay(12)).center());
    // A click on the day already held still fires the click, but there is no change to report.
    EXPECT_EQ(events, QStringList({"click 12/3"}));
    events.clear();
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.cellRect(2).center()); // blank
    EXPECT_TRUE(events.isEmpty());
    // An arrow key goes the same way as a mouse click: the click with the old day, then the
    // change. Down moves one week, from the 12th to the 19th.
    QTest::keyClick(&calendar, Qt::Key_Down);
    EXPECT_EQ(events, QStringList({"click 12/3", "change 19/3"}));
}

// A click handler that fails ends the click there: no change of day, no
// second rebuild, one box.
TEST_F(MonthCalendarTest, AFailedClickHandlerAbandonsTheChangeOfDay) {
    calendar.onClick = [] { throw ConversionError("not a date"); };
    QTest::mouseClick(&calendar, Qt::LeftButton, {},
                      calendar.cellRect(calendar.cellOfDay(12)).center());
    QTest::keyClick(&calendar, Qt::Key_Left);
    EXPECT_EQ(calendar.date(), QDate(2024, 3, 31));
    // The click handler was replaced by one that logs nothing, so an entry here could come only
    // from onChange, which must not run.
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(dialogs.boxes.size(), 2u); // one per click
}

} // namespace
} // namespace lembrix::platform
