/*
 * Presents the calendar to assistive technologies as a table of 42 cell interfaces. Each cell
 * keeps just its index and asks the calendar for its day, name and state when queried, so the same
 * cells serve whichever month is shown. The table creates a cell on first request, remembers its
 * registered id and deletes the cell with itself. In the other direction, announceDay() turns a
 * change in the calendar into events about the table and the selected cell.
 */
#include "platform/ui/month_calendar_accessible.h"

#include "platform/ui/month_calendar.h"

#include <QPointer>
#include <QWindow>

namespace lembrix::platform {

namespace {

// Must equal the size of cellIds_, which cell() indexes after checking against this count.
constexpr int kCells = MonthCalendar::kColumns * MonthCalendar::kRows;

// One cell of the calendar's grid: a day of the month shown, or a blank.
class DayCell : public QAccessibleInterface,
                public QAccessibleTableCellInterface,
                public QAccessibleActionInterface {
public:
    DayCell(MonthCalendar* calendar, int index) : calendar_(calendar), index_(index) {}

    // A client may still hold the cell once the calendar is gone; the guarded pointer is then
    // null, and the methods that use the calendar test it first.
    bool isValid() const override { return !calendar_.isNull(); }
    // A cell has no QObject behind it, so Qt knows it by the id it was registered under in
    // MonthCalendarAccessible::cell().
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return calendar_ ? calendar_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return calendar_ ? QAccessible::queryAccessibleInterface(calendar_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && calendar_ ? calendar_->cellName(index_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!calendar_)
            return {};
        const QRect r = calendar_->cellRect(index_);
        // Accessibility works in screen coordinates, cellRect() in the calendar's own.
        return QRect(calendar_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!calendar_ || !calendar_->isVisible())
            s.invisible = true;
        // A blank cell stops here: it is neither selectable nor focusable.
        if (!isDay())
            return s;
        s.selectable = true;
        s.focusable = true;
        if (isSelected()) {
            s.selected = true;
            // The keyboard focus belongs to the calendar as a whole; the held day's cell reports
            // it on the calendar's behalf.
            s.focused = calendar_->hasFocus();
        }
        return s;
    }

    // The casts matter: each base class lies at its own address within the object, and the caller
    // turns the returned void pointer straight back into the interface it asked for.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override {
        return isDay() && calendar_->dayOfCell(index_) == calendar_->day();
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return index_ % MonthCalendar::kColumns; }
    int rowIndex() const override { return index_ / MonthCalendar::kColumns; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // Choosing a day from the screen reader works as a click on it.
    QStringList actionNames() const override {
        return isDay() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& name) override {
        // Tested again here, because the month may have changed since the client read the action
        // names. The choice goes straight to chooseCell(), without the focus test a mouse press
        // has to pass.
        if (name == pressAction() && isDay())
            calendar_->chooseCell(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool isDay() const { return calendar_ && calendar_->dayOfCell(index_) != 0; }

    QPointer<MonthCalendar> calendar_;
    int index_;
};

} // namespace

MonthCalendarAccessible::MonthCalendarAccessible(MonthCalendar* calendar)
    : QAccessibleWidget(calendar, QAccessible::Table) {}

// Registering handed the cells to Qt's registry, so they are removed there by id; 0 marks a cell
// that was never asked for.
MonthCalendarAccessible::~MonthCalendarAccessible() {
    for (QAccessible::Id id : cellIds_)
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
}

MonthCalendar* MonthCalendarAccessible::calendar() const {
    return static_cast<MonthCalendar*>(widget());
}

QAccessibleInterface* MonthCalendarAccessible::cell(int index) const {
    if (index < 0 || index >= kCells)
        return nullptr;
    // A reference into the mutable array, so this const method can store the new id. Later calls
    // find the same interface again, which lets indexOfChild() compare pointers.
    QAccessible::Id& id = cellIds_[size_t(index)];
    if (id == 0)
        id = QAccessible::registerAccessibleInterface(new DayCell(calendar(), index));
    return QAccessible::accessibleInterface(id);
}

void* MonthCalendarAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int MonthCalendarAccessible::childCount() const {
    return kCells;
}

QAccessibleInterface* MonthCalendarAccessible::child(int index) const {
    return cell(index);
}

int MonthCalendarAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (int i = 0; i < kCells; ++i) {
        // Looks only among cells already created: an interface this table never handed out cannot
        // be its child.
        const QAccessible::Id id = cellIds_[size_t(i)];
        if (id != 0 && QAccessible::accessibleInterface(id) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface* MonthCalendarAccessible::childAt(int x, int y) const {
    const QPoint at = calendar()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < kCells; ++i)
        if (calendar()->cellRect(i).contains(at))
            return cell(i);
    // The weekday header and the pixels left over beside the grid belong to no cell.
    return nullptr;
}

QAccessibleInterface* MonthCalendarAccessible::focusChild() const {
    return calendar()->hasFocus() ? cell(selectedIndex()) : nullptr;
}

QAccessibleInterface* MonthCalendarAccessible::cellAt(int row, int column) const {
    // The column needs its own check: row 0, column 8 would otherwise become cell 8, which is row
    // 1, column 1.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    return cell(row * MonthCalendar::kColumns + column);
}

int MonthCalendarAccessible::selectedCellCount() const {
    // The calendar holds exactly one date, and a valid one has a cell in the month shown.
    return 1;
}

QList<QAccessibleInterface*> MonthCalendarAccessible::selectedCells() const {
    return {cell(selectedIndex())};
}

QString MonthCalendarAccessible::columnDescription(int column) const {
    return column >= 0 && column < columnCount() ? calendar()->columnName(column) : QString();
}

int MonthCalendarAccessible::columnCount() const {
    return MonthCalendar::kColumns;
}

int MonthCalendarAccessible::rowCount() const {
    return MonthCalendar::kRows;
}

int MonthCalendarAccessible::selectedIndex() const {
    return calendar()->cellOfDay(calendar()->day());
}

void MonthCalendarAccessible::announceDay(MonthCalendar* calendar, bool newMonth) {
    // With nobody listening, no table or cell interfaces are created just to announce a change.
    if (announce == nullptr && !QAccessible::isActive())
        return;
    // The events below live on the stack, so a function set in announce must copy what it wants to
    // keep after it returns.
    const auto send = [](QAccessibleEvent* event) {
        if (announce != nullptr)
            announce(event);
        else
            QAccessible::updateAccessibility(event);
    };
    // The cast gives null when the calendar has no interface or one of another class; there is
    // then no table to report on.
    auto* table =
        dynamic_cast<MonthCalendarAccessible*>(QAccessible::queryAccessibleInterface(calendar));
    if (table == nullptr)
        return;
    // Goes out ahead of the selection: the cells stay the same while their days differ, so a
    // client that remembers names has to drop them before it hears of the new day.
    if (newMonth) {
        QAccessibleTableModelChangeEvent changed(table,
                                                 QAccessibleTableModelChangeEvent::DataChanged);
        changed.setFirstRow(0);
        changed.setLastRow(MonthCalendar::kRows - 1);
        changed.setFirstColumn(0);
        changed.setLastColumn(MonthCalendar::kColumns - 1);
        send(&changed);
    }
    QAccessibleInterface* day = table->cell(table->selectedIndex());
    QAccessibleEvent selection(day, QAccessible::Selection);
    send(&selection);
    // Without the focus only the selection is reported, so a date set by the program does not draw
    // the screen reader away from the control in use.
    if (calendar->hasFocus()) {
        QAccessibleEvent focus(day, QAccessible::Focus);
        send(&focus);
    }
}

} // namespace lembrix::platform
