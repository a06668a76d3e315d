#pragma once
// The calendar group and the day grid: the selected day and the view built from it.
#include "platform/platform.h"
#include "store/agenda.h"

#include <QDate>
#include <QList>
#include <functional>

class QGroupBox;
class QLabel;
class QToolButton;
class QWidget;

namespace lembrix::platform {
class Application;
class MonthCalendar;
class DBGrid;
} // namespace lembrix::platform

namespace lembrix::calendar {

class DayView {
public:
    DayView(platform::Application& app, platform::Platform& platform, store::Agenda& agenda,
            QWidget* form);

    // Calendar1Change: the calendar's day becomes the selected day.
    void Calendar1Change();
    // MesAno, DiaEscolhido and the panel's date from the selected day.
    void showSelectedDay();
    // Reads the selected day again from the table, staying on the current row.
    void rereadDay();
    void SpeedButton1Click(); // previous month
    void SpeedButton2Click(); // next month
    void DataHoraClick();     // jump to today
    void MudaCalendario(const QDate& date);

    static bool AnoBissexto(int year);
    static int DiasDoMes(int year, int month);

    QString mesAnoText(const QDate& date) const;
    // The long date of the clock label: terça-feira, 5 de março de 2024.
    QString longDateText(const QDate& date) const;
    QString diaEscolhidoText(const QDate& date) const;

    // Where the selected day goes to the Add/Edit panel.
    std::function<void(const QDate&)> onSelectedDate;
    // The calendar and the grid, in the order F6 gives them the focus.
    QList<QWidget*> panes() const;
    void focusCalendar();
    // Runs when the mouse moves over the group's frame and captions.
    void onHover(const std::function<void()>& hovered);

private:
    void showDay(const QDate& day);

    platform::Application& app_;
    platform::Platform& platform_;
    store::Agenda& agenda_;
    QGroupBox* GroupBox2;
    QLabel* MesAno;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    platform::MonthCalendar* Calendar1;
    QLabel* DiaEscolhido;
    platform::DBGrid* DBGrid1;
};

} // namespace lembrix::calendar
