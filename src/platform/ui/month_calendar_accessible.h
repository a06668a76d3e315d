#pragma once
// The month calendar as assistive technologies see it: a table of seven
// weekday columns and six week rows whose cells are the days, each named by
// its full date, the held day selected (and focused while the calendar has
// the focus). Blank cells outside the month have no name and cannot be chosen.
#include <QAccessibleWidget>
#include <QList>
#include <array>

namespace lembrix::platform {

class MonthCalendar;

class MonthCalendarAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit MonthCalendarAccessible(MonthCalendar* calendar);
    ~MonthCalendarAccessible() override;

    // Tells assistive technologies of a new held day: the shown month's cells
    // changed (when newMonth), the selection moved, and the focus with it.
    static void announceDay(MonthCalendar* calendar, bool newMonth);
    // Where announcements go: to assistive technologies while one listens.
    // Tests record them here instead.
    static inline void (*announce)(QAccessibleEvent* event) = nullptr;

    MonthCalendar* calendar() const;
    // The interface of a cell (0..41), created once and kept.
    QAccessibleInterface* cell(int index) const;

    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    int selectedIndex() const;

    mutable std::array<QAccessible::Id, 42> cellIds_{};
};

} // namespace lembrix::platform
