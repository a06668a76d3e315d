#pragma once
// A month-grid calendar: one held date, its month shown as seven columns (the
// week starting on Sunday) under a header of short weekday names, six week rows,
// blank cells outside the month, the held day highlighted.
#include "platform/sys/formats.h"

#include <QDate>
#include <QWidget>
#include <functional>

namespace lembrix::platform {

class Application;

class MonthCalendar : public QWidget {
public:
    static constexpr int kColumns = 7;
    static constexpr int kRows = 6;

    MonthCalendar(Application& app, const FormatSettings& formats, QDate date,
                  QWidget* parent = nullptr);

    QDate date() const { return date_; }
    int day() const { return date_.day(); }
    int month() const { return date_.month(); }
    int year() const { return date_.year(); }

    // Element setters: a value below 1, a month above 12, a day above the days
    // of the month shown, or the current value is ignored; otherwise the date is
    // rebuilt and the change event fires.
    void setDay(int day);
    void setMonth(int month);
    void setYear(int year);
    // The whole date at once; the change event fires when it differs.
    void setDate(const QDate& date);

    // A click or arrow key on a day fires onClick (old date held), then sets
    // the day; a failure in onClick ends it there. A click that could not take
    // the focus does nothing.
    std::function<void()> onClick;
    std::function<void()> onChange;

    // The cell (0..41) of a day of the month shown, and back; -1 / 0 outside.
    int cellOfDay(int day) const;
    int dayOfCell(int cell) const;
    QRect cellRect(int cell) const;
    // As a click on the cell: onClick, then the day is set. Blank cells do nothing.
    void chooseCell(int cell);

    // What a screen reader reads: the full date of a cell (empty when blank),
    // and the weekday of a column.
    QString cellName(int cell) const;
    QString columnName(int column) const;
    // How a day is named; by default its short date.
    std::function<QString(const QDate&)> dayName;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void change(const QDate& date);
    int headerHeight() const;

    Application& app_;
    const FormatSettings& formats_;
    QDate date_;
};

} // namespace lembrix::platform
