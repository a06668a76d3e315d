#include "support/panel_fixture.h"

#include "platform/ui/application.h"
#include "platform/ui/data_controls.h"
#include "tray/tray_mode.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>

namespace lembrix::testing {
namespace {

// The grid, the calendar and the time field as the user works them: which
// row is highlighted, which one Delete takes, and when a day click stops.
class GridAndDay : public PanelTest {
protected:
    QPoint rowCentre(int row) {
        return grid()->visualRect(grid()->model()->index(row, 1)).center();
    }
    void clickIndicator(int row) {
        QHeaderView* header = grid()->verticalHeader();
        const QPoint at(header->width() / 2,
                        header->sectionViewportPosition(row) + header->sectionSize(row) / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    std::vector<int> highlighted() {
        std::vector<int> rows;
        for (const QModelIndex& i : grid()->selectionModel()->selectedRows())
            rows.push_back(i.row());
        return rows;
    }
    QString nextHora() { return find<QLabel>("NextHora")->text(); }
};

TEST_F(GridAndDay, TheIndicatorColumnMovesTheCursor) {
    threeAppointments();
    EXPECT_EQ(highlighted(), std::vector<int>{0});
    for (int row : {2, 1}) {
        clickIndicator(row);
        EXPECT_EQ(table().currentRow(), row);
        EXPECT_EQ(highlighted(), std::vector<int>{row});
        EXPECT_EQ(grid()->model()->headerData(row, Qt::Vertical).toString(), "▶");
    }
    click("ToolButton5");
    EXPECT_EQ(gridRows(), QStringList({"08:00 Café", "16:00 Academia"}));
    EXPECT_EQ(highlighted(), std::vector<int>{table().currentRow()});
}

// The current row's mark is drawn in its indicator cell, and only there.
TEST_F(GridAndDay, TheIndicatorDrawsTheCurrentRowsMark) {
    threeAppointments();
    QHeaderView* header = grid()->verticalHeader();
    auto darkPixels = [&](int row) {
        const QImage cell = header->viewport()
                                ->grab(QRect(0, header->sectionViewportPosition(row),
                                             header->width(), header->sectionSize(row)))
                                .toImage();
        int dark = 0;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x)
                dark += qGray(cell.pixel(x, y)) < 64;
        return dark;
    };
    for (int current : {0, 2}) {
        clickIndicator(current);
        for (int row = 0; row < 3; ++row) {
            if (row == current)
                EXPECT_GE(darkPixels(row), 12) << "row " << row;
            else
                EXPECT_EQ(darkPixels(row), 0) << "row " << row;
        }
    }
}

// Pressing on one row and letting go on another: the press picked the row,
// the drag selects nothing, and Delete takes the highlighted record.
TEST_F(GridAndDay, PressDragReleaseLeavesThePressedRowCurrent) {
    struct Case {
        const char* name;
        int pressed;
        int released;
        QStringList left;
    } cases[] = {
        {"down the grid", 0, 2, {"10:00 Consulta", "16:00 Academia"}},
        {"up the grid", 2, 0, {"08:00 Café", "10:00 Consulta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartOnEmptyTable();
        threeAppointments();
        clickRow(1);
        QWidget* view = grid()->viewport();
        QTest::mousePress(view, Qt::LeftButton, {}, rowCentre(c.pressed));
        QTest::mouseMove(view, rowCentre(1));
        QTest::mouseMove(view, rowCentre(c.released));
        QTest::mouseRelease(view, Qt::LeftButton, {}, rowCentre(c.released));
        EXPECT_EQ(table().currentRow(), c.pressed);
        EXPECT_EQ(highlighted(), std::vector<int>{c.pressed});
        EXPECT_EQ(grid()->currentIndex().row(), c.pressed);
        click("ToolButton5");
        EXPECT_EQ(gridRows(), c.left);
        EXPECT_EQ(stored().size(), 2);
    }
}

TEST_F(GridAndDay, ArrowKeysBrowseTheGridOnceItHasTheFocus) {
    threeAppointments();
    clickRow(0);
    ASSERT_EQ(QApplication::focusWidget(), grid());
    const char* times[] = {"08:00", "10:00", "16:00"};
    struct Step {
        Qt::Key key;
        int row;
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1},
                 {Qt::Key_Home, 0}, {Qt::Key_Up, 0},   {Qt::Key_End, 2}};
    for (const Step& s : steps) {
        QTest::keyClick(grid(), s.key);
        EXPECT_EQ(table().currentRow(), s.row);
        EXPECT_EQ(highlighted(), std::vector<int>{s.row});
        EXPECT_EQ(horaEdit()->maskedText(), times[s.row]);
    }
    // Tab never stops on the grid.
    click("ToolButton4");
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), grid());
    }
    EXPECT_TRUE(boxes().empty());
}

// Deleting the next appointment makes the one after it the next: the Alarm
// group shows it and the deleted one never fires.
TEST_F(GridAndDay, DeleteSearchesTheNextAppointmentAgain) {
    addAppointment("5/3/2024", "09:00", "Primeiro");
    addAppointment("5/3/2024", "09:30", "Segundo");
    startAt(QDate(2024, 3, 5));
    ASSERT_EQ(nextHora(), "09:00");
    click("ToolButton5"); // the first row is current
    EXPECT_EQ(nextHora(), "09:30");
    EXPECT_EQ(find<QAction>("NextPop")->text(), "Dia 5/3/2024 às 09:30");
    fake->scheduler.advance(fake->clock.now().msecsTo(QDateTime(QDate(2024, 3, 5), QTime(9, 10))));
    EXPECT_EQ(fake->beeper.beeps, 0);

    click("ToolButton5"); // the last one: nothing left to announce
    EXPECT_EQ(nextHora(), "");
    fake->scheduler.advance(fake->clock.now().msecsTo(QDateTime(QDate(2024, 3, 5), QTime(10, 0))));
    EXPECT_EQ(fake->beeper.beeps, 0);
    EXPECT_TRUE(find<QWidget>("PanelAlarm")->isHidden());
    EXPECT_TRUE(boxes().empty());
}

// A rebuild of the day that fails abandons the click: one generic box, and
// the calendar stays on its day.
TEST_F(GridAndDay, AFailedDayClickIsAbandoned) {
    threeAppointments();
    // The day's list cannot be read.
    table().onFilterRecord = [](const db::Record&) -> bool {
        throw EngineError("Table Compromisso: disk I/O error");
    };
    clickDay(12);
    EXPECT_EQ(errorTexts(), std::vector<QString>{"plain: " + kGenericError});
    EXPECT_EQ(calendar()->date(), QDate(2024, 3, 5));
}

// While the time field refuses to let the focus go, a click on a day or on a
// row moves nothing; the field's own error is the only box.
TEST_F(GridAndDay, AClickRefusedByTheTimeFieldChangesNothing) {
    threeAppointments();
    const std::function<void()> clicks[] = {[this] { clickDay(12); }, [this] { clickRow(2); },
                                            [this] { clickIndicator(2); }};
    clickRow(1);
    click("ToolButton3");
    horaEdit()->setFocus(Qt::MouseFocusReason);
    horaEdit()->setCursorPosition(3);
    QTest::keyClick(horaEdit(), Qt::Key_Delete); // 10: 0
    for (size_t i = 0; i < std::size(clicks); ++i) {
        SCOPED_TRACE(i);
        fake->dialogs.boxes.clear();
        clicks[i]();
        EXPECT_EQ(QApplication::focusWidget(), horaEdit());
        EXPECT_EQ(errorTexts(), std::vector<QString>{"plain: " + kGenericError});
        EXPECT_EQ(calendar()->date(), QDate(2024, 3, 5));
        EXPECT_EQ(table().currentRow(), 1);
        EXPECT_EQ(table().state(), db::Cursor::State::Editing);
        EXPECT_EQ(highlighted(), std::vector<int>{1});
    }
    // Escape gives back the time the field had when the user came in.
    QTest::keyClick(horaEdit(), Qt::Key_Escape);
    EXPECT_EQ(horaEdit()->maskedText(), "10:00");
    clickDay(12);
    EXPECT_EQ(calendar()->date(), QDate(2024, 3, 12));
}

} // namespace
} // namespace lembrix::testing
