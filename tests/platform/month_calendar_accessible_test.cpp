// The month calendar as a screen reader sees it: a table of days.
#include "platform/ui/application.h"
#include "platform/ui/month_calendar.h"
#include "platform/ui/month_calendar_accessible.h"
#include "support/fake_platform.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

// Kept in the global namespace beside QString: gtest finds PrintTo by the argument's type, and
// would not look for it in lembrix::platform.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace lembrix::platform {
namespace {

// Every announcement of the calendar while it lives, as "type name".
class EventLog {
public:
    // The hook takes a plain function without an object, so record reaches the log through log_.
    // That pointer is set before the hook, and the destructor undoes the two in reverse, so record
    // does not meet a null log_.
    EventLog() {
        log_ = this;
        MonthCalendarAccessible::announce = &EventLog::record;
    }
    ~EventLog() {
        MonthCalendarAccessible::announce = nullptr;
        log_ = nullptr;
    }
    QStringList events;

private:
    static void record(QAccessibleEvent* event) {
        QAccessibleInterface* iface = event->accessibleInterface();
        // The name is read while the event is being delivered, because the cell it belongs to may
        // show another day after the next change of month.
        const QString name = iface ? iface->text(QAccessible::Name) : QString();
        switch (event->type()) {
        case QAccessible::Focus:
            log_->events << "focus " + name;
            break;
        case QAccessible::Selection:
            log_->events << "selection " + name;
            break;
        case QAccessible::TableModelChanged:
            log_->events << "table changed";
            break;
        // Other kinds of event are dropped, so the expected lists hold just focus, selection and
        // table changes.
        default:
            break;
        }
    }
    // One pointer for the whole class: two logs alive at once would overwrite each other, and the
    // end of either would silence both.
    static inline EventLog* log_ = nullptr;
};

class MonthCalendarAccessibleTest : public ::testing::Test {
protected:
    MonthCalendarAccessibleTest() : calendar(app, formats, QDate(2024, 3, 31)) {
        calendar.resize(189, 113);
        // Both handlers note the date held at the moment they run, so the list shows the order of
        // the calls and also whether the day had already changed.
        calendar.onClick = [this] { events << "click " + calendar.date().toString("d/M"); };
        calendar.onChange = [this] { events << "change " + calendar.date().toString("d/M"); };
        calendar.dayName = [](const QDate& d) { return d.toString("d/M/yyyy"); };
        iface = QAccessible::queryAccessibleInterface(&calendar);
        table = iface->tableInterface();
    }
    QString nameAt(int row, int column) {
        return table->cellAt(row, column)->text(QAccessible::Name);
    }

    // The order of these members matters. They are built from the top down, and calendar is
    // constructed from app and formats, so it has to follow them; it is also destroyed before
    // them.
    testing::RecordingDialogs dialogs;
    Application app{dialogs};
    FormatSettings formats = FormatSettings::brazilianPortuguese();
    MonthCalendar calendar;
    QAccessibleInterface* iface;
    QAccessibleTableInterface* table;
    QStringList events;
};

TEST_F(MonthCalendarAccessibleTest, ATableOfWeekdayColumnsWhoseCellsAreTheDays) {
    ASSERT_EQ(iface->role(), QAccessible::Table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnCount(), 7);
    EXPECT_EQ(table->rowCount(), 6);
    // Six rows of seven days make 42 children; blank cells count too, so the size does not depend
    // on the month.
    EXPECT_EQ(iface->childCount(), 42);
    EXPECT_EQ(table->columnDescription(0), "domingo");
    EXPECT_EQ(table->columnDescription(5), "sexta-feira");
    // March 2024 begins on a Friday; the 31st is the Sunday of the sixth row.
    EXPECT_EQ(nameAt(0, 5), "1/3/2024");
    EXPECT_EQ(nameAt(5, 0), "31/3/2024");
    EXPECT_EQ(table->cellAt(5, 0)->role(), QAccessible::Cell);
    // Cell 0 comes before the 1st, which sits in cell 5. A blank cell still exists as an object,
    // but has no name, cannot be selected and offers no action.
    QAccessibleInterface* blank = table->cellAt(0, 0);
    EXPECT_TRUE(blank->text(QAccessible::Name).isEmpty());
    EXPECT_FALSE(blank->state().selectable);
    EXPECT_TRUE(blank->actionInterface()->actionNames().isEmpty());
    // The cells are the table's children, in row order.
    EXPECT_EQ(iface->child(5), table->cellAt(0, 5));
    // Row 5, column 0 is child 5 * 7 + 0 = 35.
    EXPECT_EQ(iface->indexOfChild(table->cellAt(5, 0)), 35);
    EXPECT_EQ(table->cellAt(5, 0)->parent(), iface);

    calendar.setDate(QDate(2024, 4, 10)); // April 2024 begins on a Monday
    EXPECT_EQ(nameAt(0, 1), "1/4/2024");
    // The cell that was the 31st of March is now blank: April's 30 days start in cell 1 and end in
    // cell 30, which is row 4. Names follow the month shown.
    EXPECT_TRUE(table->cellAt(5, 0)->text(QAccessible::Name).isEmpty());
}

TEST_F(MonthCalendarAccessibleTest, TheHeldDayIsTheOneSelectedCellAndFocusedWithTheCalendar) {
    QAccessibleInterface* held = table->cellAt(5, 0);
    EXPECT_TRUE(held->state().selected);
    EXPECT_EQ(table->selectedCells(), QList<QAccessibleInterface*>{held});
    EXPECT_FALSE(table->cellAt(0, 5)->state().selected);
    EXPECT_TRUE(table->cellAt(0, 5)->state().selectable);
    // The held day is selected from the start, but it has no focus until the calendar itself has
    // the keyboard focus.
    EXPECT_EQ(iface->focusChild(), nullptr);

    calendar.show();
    calendar.activateWindow();
    // A widget receives the keyboard focus only in an active window, so the wait has to come
    // before setFocus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&calendar));
    calendar.setFocus();
    EXPECT_TRUE(held->state().focused);
    EXPECT_EQ(iface->focusChild(), held);
}

TEST_F(MonthCalendarAccessibleTest, PressingADayChoosesItAsAClickDoes) {
    // Row 2, column 0 is cell 14; with the 1st in cell 5 that is day 14 - 5 + 1 = 10.
    QAccessibleInterface* tenth = table->cellAt(2, 0);
    ASSERT_EQ(tenth->text(QAccessible::Name), "10/3/2024");
    tenth->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The click is reported while the old day is still held, and the change after the new one is
    // set, just as with the mouse.
    EXPECT_EQ(events, QStringList({"click 31/3", "change 10/3"}));
    EXPECT_TRUE(tenth->state().selected);
}

TEST_F(MonthCalendarAccessibleTest, AChangeOfDayIsAnnounced) {
    calendar.show();
    calendar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&calendar));
    // The focus is dropped before the log starts, so that the setFocus below is a real change and
    // is announced.
    calendar.clearFocus();
    EventLog log;
    calendar.setFocus();                    // the focus comes to the held day
    QTest::keyClick(&calendar, Qt::Key_Up); // the 24th
    calendar.setDate(QDate(2024, 4, 2));
    // Each step gives the selection before the focus. The move to the 24th stays in March and
    // leaves the table as it is; the move to April changes what the cells mean, so the table
    // change is announced ahead of the new day.
    EXPECT_EQ(log.events, QStringList({"selection 31/3/2024", "focus 31/3/2024",
                                       "selection 24/3/2024", "focus 24/3/2024", "table changed",
                                       "selection 2/4/2024", "focus 2/4/2024"}));
}

} // namespace
} // namespace lembrix::platform
