/*
 * Moves through the calendar by month buttons, day clicks, arrow keys and the date label, and
 * checks that the day on show and the appointment grid follow. Each test calls startAt() with a
 * day that is both today and the first day selected. A rebuild re-reads the day's rows and goes
 * back to the first, so the current row is used as a marker for whether one took place.
 */
#include "support/panel_fixture.h"

#include "calendar/day_view.h"

namespace lembrix::testing {
namespace {

using calendar::DayView;

using Day = QDate;

class Navigation : public PanelTest {};

TEST_F(Navigation, MonthButtonsClampTheDayToTheTargetMonth) {
    // SpeedButton1 goes a month back and SpeedButton2 a month on. A day the target month lacks
    // becomes its last: 31 March 2024 goes back to 29 February, and 31 March 2023 to the 28th. The
    // next step starts from the shortened day, so 31 May gives 30 June and then 30 July, not the
    // 31st.
    struct Case {
        QDate from;
        const char* button;
        std::vector<Day> steps;
    } cases[] = {
        {{2024, 3, 31}, "SpeedButton1", {{2024, 2, 29}}},
        {{2023, 3, 31}, "SpeedButton1", {{2023, 2, 28}}},
        {{2024, 1, 31}, "SpeedButton2", {{2024, 2, 29}}},
        {{2023, 1, 31}, "SpeedButton2", {{2023, 2, 28}}},
        {{2024, 1, 15}, "SpeedButton1", {{2023, 12, 15}}},
        {{2023, 12, 31}, "SpeedButton2", {{2024, 1, 31}}},
        {{2024, 5, 31}, "SpeedButton2", {{2024, 6, 30}, {2024, 7, 30}}},
        {{2024, 1, 31}, "SpeedButton1", {{2023, 12, 31}, {2023, 11, 30}}},
        // The last month a day text can name: the calendar stays on it.
        {{9999, 11, 30}, "SpeedButton2", {{9999, 12, 30}, {9999, 12, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " " + c.button);
        startAt(c.from);
        for (const Day& expected : c.steps) {
            click(c.button);
            // The date is held in three places, and a step that updated only one of them would
            // show here.
            EXPECT_EQ(calendar()->date(), expected);
            EXPECT_EQ(selectedDay(), expected);
            EXPECT_EQ(dataPic()->date(), expected);
        }
        EXPECT_TRUE(boxes().empty());
        // Each case needs a start on its own day, so the program is ended before the next
        // startAt().
        program.reset();
    }
}

TEST_F(Navigation, TheRebuildWritesTheDayTextAndTheLabels) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    addAppointment("5/3/2024", "09:05", "Café");
    // The same date as the rows above, but written with zeros. Days are matched as text, so this
    // row must not appear in the grid.
    addAppointment("05/03/2024", "11:00", "Texto com zeros");
    // Starting a month earlier makes the labels and rows below the work of the button's rebuild
    // and not of the start.
    startAt(QDate(2024, 2, 5));
    click("SpeedButton2");
    EXPECT_EQ(selectedDay(), QDate(2024, 3, 5));
    EXPECT_EQ(label("MesAno"), "março de 2024");
    EXPECT_EQ(label("DiaEscolhido"), "Compromissos para o dia 5 de março de 2024, terça-feira:");
    // Only the exact day text matches, in time order, the first one current.
    EXPECT_EQ(gridRows(), QStringList({"09:05 Café", "14:30 Dentista"}));
    EXPECT_EQ(table().currentRow(), 0);
    // A day without appointments must empty the grid and not leave the rows of the 5th in it.
    clickDay(6);
    EXPECT_EQ(gridRows(), QStringList());
}

TEST_F(Navigation, AClickOnADayRebuildsEvenOnTheSelectedDay) {
    addAppointment("5/3/2024", "08:00", "a");
    addAppointment("5/3/2024", "10:00", "b");
    startAt(QDate(2024, 3, 12));
    clickDay(5);
    EXPECT_EQ(calendar()->date(), QDate(2024, 3, 5));
    // Leaves the first row, so that the return to row 0 after the next click can only come from a
    // re-read.
    clickRow(1);
    EXPECT_EQ(table().currentRow(), 1);
    clickDay(5); // same day: the click still re-reads, back to the first row
    EXPECT_EQ(table().currentRow(), 0);
}

TEST_F(Navigation, ArrowKeysMoveWithinTheMonthOnly) {
    startAt(QDate(2024, 3, 1));
    calendar()->setFocus(Qt::MouseFocusReason);
    // Each step goes on from the one before: from the 1st, Left and Up stay, Right gives the 2nd,
    // Down twice the 9th and the 16th, Up the 9th again and Left the 8th. Up and Down move by a
    // week.
    struct Step {
        Qt::Key key;
        Day expected;
    } steps[] = {
        {Qt::Key_Left, {2024, 3, 1}}, // the cell before the 1st is blank
        {Qt::Key_Up, {2024, 3, 1}},    {Qt::Key_Right, {2024, 3, 2}}, {Qt::Key_Down, {2024, 3, 9}},
        {Qt::Key_Down, {2024, 3, 16}}, {Qt::Key_Up, {2024, 3, 9}},    {Qt::Key_Left, {2024, 3, 8}},
    };
    for (const Step& s : steps) {
        QTest::keyClick(calendar(), s.key);
        EXPECT_EQ(calendar()->date(), s.expected);
        EXPECT_EQ(selectedDay(), s.expected);
    }
}

TEST_F(Navigation, TheJumpToTodayMovesOnlyWhenTheCalendarIsElsewhere) {
    addAppointment("30/1/2024", "08:00", "a");
    addAppointment("30/1/2024", "10:00", "b");
    startAt(QDate(2024, 1, 30));
    auto* dataHora = find<QLabel>("DataHora");
    click("SpeedButton2"); // 29 February
    // Now both the month and the day differ from today, 30 January, so the jump has to set the two
    // of them.
    clickDay(10);
    EXPECT_EQ(calendar()->date(), QDate(2024, 2, 10));
    QTest::mouseClick(dataHora, Qt::LeftButton);
    EXPECT_EQ(calendar()->date(), QDate(2024, 1, 30));
    EXPECT_EQ(selectedDay(), QDate(2024, 1, 30));

    // A re-read would go back to row 0, so row 1 still being current after the click shows that
    // nothing was rebuilt.
    clickRow(1);
    QTest::mouseClick(dataHora, Qt::LeftButton);
    EXPECT_EQ(table().currentRow(), 1); // already on today: no re-read
}

TEST(DayViewRules, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(DayView::AnoBissexto(2024));
    // A century year is a leap year only when 400 divides it: 2000 is one, 1900 is not, though 4
    // divides both.
    EXPECT_TRUE(DayView::AnoBissexto(2000));
    EXPECT_FALSE(DayView::AnoBissexto(1900));
    EXPECT_FALSE(DayView::AnoBissexto(2023));
    const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(DayView::DiasDoMes(2023, m), lengths[m - 1]) << m;
        // The comparison counts as 1 in February and 0 in other months, so only February's 28
        // becomes 29.
        EXPECT_EQ(DayView::DiasDoMes(2024, m), lengths[m - 1] + (m == 2)) << m;
    }
    EXPECT_EQ(DayView::DiasDoMes(1900, 2), 28);
}

} // namespace
} // namespace lembrix::testing
