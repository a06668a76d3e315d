#pragma once
// The calendar group and the day grid: the selected day and the view built from it.
#include "platform/db/cursor.h"
#include "platform/platform.h"
#include "store/agenda.h"

#include <QDate>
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

    // Calendar1Change: rebuilds the day view from the calendar's date.
    void Calendar1Change();
    // MesAno, DataPic and DiaEscolhido from the date read back from Selecionado.
    void showSelectedDay();
    // Reads the selected day again from the table, staying on the current row.
    void rereadDay();
    void SpeedButton1Click(); // previous month
    void SpeedButton2Click(); // next month
    void DataHoraClick();     // jump to today
    void MudaCalendario(const QDate& date);
    // The record filter of the day cursor.
    bool TableFilterRecord(const db::Record& record) const;

    static bool AnoBissexto(int year);
    static int DiasDoMes(int year, int month);

    // The day text of a date as the selected day holds it: 5/3/2024.
    static QString dayText(const QDate& date);
    // The date of a day text, read by the locale's short-date rules.
    QDate dateOf(const QString& dayText) const;
    QString mesAnoText(const QDate& date) const;
    // The long date of the clock label: terça-feira, 5 de março de 2024.
    QString longDateText(const QDate& date) const;
    QString diaEscolhidoText(const QDate& date) const;

    // Where the rebuild hands the selected date to the Add/Edit panel.
    std::function<void(const QDate&)> onSelectedDate;

    QGroupBox* GroupBox2;
    QLabel* MesAno;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    platform::MonthCalendar* Calendar1;
    QLabel* Selecionado;
    QLabel* DiaEscolhido;
    platform::DBGrid* DBGrid1;

private:
    platform::Application& app_;
    platform::Platform& platform_;
    store::Agenda& agenda_;
    db::Cursor& table_;
};

} // namespace lembrix::calendar
