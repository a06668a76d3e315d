/*
 * Holds one date, paints its month as a grid and lets a press or an arrow key pick another day.
 * Both kinds of input become a cell number for chooseCell(), while program code can use the
 * setters; either way the new date passes through change(), which replaces date_, asks for a
 * repaint, tells the screen reader and then runs onChange. The grid is not stored: cell numbers
 * are worked out from date_ when needed, so painting, hit testing and spoken names agree.
 */
#include "platform/ui/month_calendar.h"

#include "platform/ui/accessibility.h"
#include "platform/ui/application.h"
#include "platform/ui/colours.h"
#include "platform/ui/month_calendar_accessible.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace lembrix::platform {

MonthCalendar::MonthCalendar(Application& app, const FormatSettings& formats, QDate date,
                             QWidget* parent)
    : QWidget(parent), app_(app), formats_(formats), date_(date) {
    // A press brings the focus before mousePressEvent() runs, which relies on that; Tab passes the
    // calendar by.
    setFocusPolicy(Qt::ClickFocus);
    // paintEvent() draws no background of its own, so Qt must fill it first.
    setAutoFillBackground(true);
    // Silver with black days, the held day white on navy, whatever the desktop's palette.
    setFixedBackground(this, {QPalette::Window}, QColor(0xC0, 0xC0, 0xC0));
    setFixedBackground(this, {QPalette::Highlight}, QColor(0x00, 0x00, 0x80));
    installAccessibility();
}

// An invalid date, such as 31 February, never replaces the held one; the same date again fires
// nothing.
void MonthCalendar::change(const QDate& date) {
    if (!date.isValid() || date == date_)
        return;
    const bool newMonth = date.month() != date_.month() || date.year() != date_.year();
    // Replaced before the announcement, which looks up the selected cell from the held date.
    date_ = date;
    update();
    MonthCalendarAccessible::announceDay(this, newMonth);
    if (onChange)
        onChange();
}

void MonthCalendar::setDay(int day) {
    if (day < 1 || day > date_.daysInMonth() || day == date_.day())
        return;
    change(QDate(date_.year(), date_.month(), day));
}

void MonthCalendar::setMonth(int month) {
    if (month < 1 || month > 12 || month == date_.month())
        return;
    change(QDate(date_.year(), month, date_.day()));
}

void MonthCalendar::setYear(int year) {
    if (year < 1 || year == date_.year())
        return;
    change(QDate(year, date_.month(), date_.day()));
}

void MonthCalendar::setDate(const QDate& date) {
    change(date);
}

int MonthCalendar::cellOfDay(int day) const {
    if (day < 1 || day > date_.daysInMonth())
        return -1;
    // dayOfWeek() counts Monday 1 to Sunday 7, and the remainder turns 7 into 0. In a month that
    // starts on a Wednesday the 1st is in cell 3 and the 10th in cell 12. The latest possible cell
    // is 6 + 31 - 1 = 36, so six rows hold any month.
    const int firstColumn = QDate(date_.year(), date_.month(), 1).dayOfWeek() % 7; // Sunday 0
    return firstColumn + day - 1;
}

int MonthCalendar::dayOfCell(int cell) const {
    // The inverse of cellOfDay(): with the 1st in cell 3, cell 12 gives 12 - 3 + 1 = 10, and cell
    // 2 gives 0, a blank.
    const int day = cell - cellOfDay(1) + 1;
    return day >= 1 && day <= date_.daysInMonth() ? day : 0;
}

QString MonthCalendar::cellName(int cell) const {
    const int day = dayOfCell(cell);
    if (day == 0)
        return {};
    const QDate date(date_.year(), date_.month(), day);
    return dayName ? dayName(date) : formatDate(formats_.shortDateFormat, date, formats_);
}

QString MonthCalendar::columnName(int column) const {
    // Column 0 is Sunday, so the names must start with Sunday; the column must be 0 to 6.
    return formats_.longDayNames[size_t(column)];
}

int MonthCalendar::headerHeight() const {
    return height() / (kRows + 1);
}

QRect MonthCalendar::cellRect(int cell) const {
    // Whole pixels only: a width of 200 gives columns of 28 and leaves 4 pixels at the right that
    // belong to no cell.
    const int w = width() / kColumns;
    const int h = (height() - headerHeight()) / kRows;
    return QRect((cell % kColumns) * w, headerHeight() + (cell / kColumns) * h, w, h);
}

void MonthCalendar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width() / kColumns;
    for (int c = 0; c < kColumns; ++c)
        p.drawText(QRect(c * w, 0, w, headerHeight()), Qt::AlignCenter, formats_.shortDayNames[c]);
    for (int cell = 0; cell < kColumns * kRows; ++cell) {
        const int day = dayOfCell(cell);
        if (day == 0)
            continue;
        const QRect r = cellRect(cell);
        if (day == date_.day()) {
            p.fillRect(r, palette().color(QPalette::Highlight));
            p.setPen(palette().color(QPalette::HighlightedText));
        } else {
            p.setPen(palette().color(QPalette::WindowText));
        }
        p.drawText(r, Qt::AlignCenter, QString::number(day));
        // The focus shows as a dotted frame inside the held day.
        if (day == date_.day() && hasFocus()) {
            p.save();
            p.setPen(QPen(palette().color(QPalette::HighlightedText), 1, Qt::DotLine));
            p.drawRect(r.adjusted(1, 1, -2, -2));
            p.restore();
        }
    }
}

void MonthCalendar::chooseCell(int cell) {
    const int day = dayOfCell(cell);
    if (day == 0)
        return;
    // One operation: a click handler that failed abandons the change of day.
    app_.guard([&] {
        if (onClick)
            onClick();
        setDay(day);
    });
}

void MonthCalendar::mousePressEvent(QMouseEvent* event) {
    // The press first moves the focus here; a control that refused to let it
    // go (a time typed only in part) keeps the day as it is.
    if (window()->focusWidget() != this)
        return;
    for (int cell = 0; cell < kColumns * kRows; ++cell) {
        if (cellRect(cell).contains(event->position().toPoint())) {
            chooseCell(cell);
            return;
        }
    }
}

void MonthCalendar::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -kColumns;
        break;
    case Qt::Key_Down:
        step = kColumns;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // A step may cross a row but not the month's ends: Left on the 1st lands on a blank or on cell
    // -1, which dayOfCell() answers with 0, and nothing happens.
    chooseCell(cellOfDay(date_.day()) + step);
}

void MonthCalendar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    MonthCalendarAccessible::announceDay(this, false);
}

} // namespace lembrix::platform
