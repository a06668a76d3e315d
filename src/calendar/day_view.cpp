/*
 * Keeps the month calendar, the captions and the appointment grid on one selected day. A click or
 * change in Calendar1 runs Calendar1Change, which writes the date as text into the hidden label
 * Selecionado, rebuilds the captions from that text and refilters the day cursor.
 * TableFilterRecord compares records with the same text, so the label is the shared state behind
 * both captions and grid. The month buttons and MudaCalendario set Calendar1 alone and leave the
 * rest to its callbacks.
 */
#include "calendar/day_view.h"

#include "platform/ui/application.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/group_frame.h"
#include "platform/ui/hints.h"
#include "platform/ui/month_calendar.h"
#include "platform/ui/tool_button.h"
#include "store/compromisso_table.h"

#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

namespace lembrix::calendar {

using platform::formatDate;

namespace {
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;
// The quotes keep "de" literal; unquoted, its d would be read as a day field.
const QString kLongDateFormat = R"(dddd, d "de" mmmm "de" yyyy)";
} // namespace

// The cursor belongs to the agenda and is held by reference, as are the application and the
// platform, so all three must outlive this object. No day is selected here: the labels keep their
// placeholder captions until Calendar1Change first runs.
DayView::DayView(platform::Application& app, platform::Platform& platform, store::Agenda& agenda,
                 QWidget* form)
    : app_(app), platform_(platform), agenda_(agenda), table_(agenda.dayCursor()) {
    GroupBox2 = new QGroupBox(form);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(7, 17, 196, 145);
    platform::setClassicFrame(GroupBox2);

    MesAno = new QLabel("Mês/Ano", GroupBox2);
    MesAno->setObjectName("MesAno");
    MesAno->setGeometry(21, 12, 155, 13);
    MesAno->setAlignment(Qt::AlignCenter);
    QFont bold = MesAno->font();
    bold.setBold(true);
    MesAno->setFont(bold);

    SpeedButton1 = platform::toolButton("SpeedButton1", GroupBox2);
    SpeedButton1->setGeometry(7, 11, 12, 17);
    SpeedButton1->setArrowType(Qt::LeftArrow);
    platform::setHint(SpeedButton1, "Mês Anterior");
    platform::setSteppingShortcut(SpeedButton1, QKeySequence(Qt::Key_PageUp));

    SpeedButton2 = platform::toolButton("SpeedButton2", GroupBox2);
    SpeedButton2->setGeometry(177, 12, 13, 17);
    SpeedButton2->setArrowType(Qt::RightArrow);
    platform::setHint(SpeedButton2, "Próximo Mês");
    platform::setSteppingShortcut(SpeedButton2, QKeySequence(Qt::Key_PageDown));

    Calendar1 =
        new platform::MonthCalendar(app, platform.formats, platform.clock.now().date(), GroupBox2);
    Calendar1->setObjectName("Calendar1");
    Calendar1->setGeometry(3, 29, 189, 113);
    platform::setHint(Calendar1,
                      "|Escolha um dia de sua preferência para mudar ou adicionar compromissos");
    Calendar1->dayName = [this](const QDate& date) { return longDateText(date); };
    // The calendar holds the focus while nothing else does: its arrow keys pick the day.
    Calendar1->setFocus(Qt::OtherFocusReason);

    // Never shown: this label stores the selected day as text for showSelectedDay and the record
    // filter.
    Selecionado = new QLabel("Selecionado", form);
    Selecionado->setObjectName("Selecionado");
    Selecionado->setGeometry(159, 2, 155, 13);
    Selecionado->setAlignment(Qt::AlignCenter);
    Selecionado->hide();

    DiaEscolhido = new QLabel("Dia", form);
    DiaEscolhido->setObjectName("DiaEscolhido");
    DiaEscolhido->move(215, 23);
    DiaEscolhido->adjustSize();

    DBGrid1 = new platform::DBGrid(
        app, table_,
        {{store::field::Hora, "Hora", 59}, {store::field::Descricao, "Descrição", 289}}, form);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setGeometry(214, 41, 382, 121);
    platform::setHint(
        DBGrid1,
        "|Esta tabela mostra seus compromissos para o dia selecionado no calendário ao lado");

    // DayView is not a QObject, so GroupBox2 serves as the context that ends the connection when
    // it is destroyed.
    QObject::connect(SpeedButton1, &QToolButton::clicked, GroupBox2,
                     [this] { app_.guard([this] { SpeedButton1Click(); }); });
    QObject::connect(SpeedButton2, &QToolButton::clicked, GroupBox2,
                     [this] { app_.guard([this] { SpeedButton2Click(); }); });
    // Bound last, when the labels and the grid that Calendar1Change uses exist.
    Calendar1->onClick = [this] { Calendar1Change(); };
    Calendar1->onChange = [this] { Calendar1Change(); };
}

QString DayView::dayText(const QDate& date) {
    return QString("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QDate DayView::dateOf(const QString& text) const {
    return platform::strToDate(text, platform_.formats);
}

QString DayView::mesAnoText(const QDate& date) const {
    return formatDate(R"(mmmm "de" yyyy)", date, platform_.formats);
}

QString DayView::longDateText(const QDate& date) const {
    return formatDate(kLongDateFormat, date, platform_.formats);
}

QString DayView::diaEscolhidoText(const QDate& date) const {
    return formatDate(R"("Compromissos para o dia" d "de" mmmm "de" yyyy, dddd:)", date,
                      platform_.formats);
}

void DayView::Calendar1Change() {
    // The text must change first, since the captions and the filter both read it. Refiltering
    // before this would select the records of the previous day.
    Selecionado->setText(dayText(Calendar1->date()));
    showSelectedDay();
    table_.refilter();
}

void DayView::showSelectedDay() {
    // The date comes from the label, not from Calendar1, so a caller that has set Selecionado
    // itself gets captions for that day.
    const QDate selected = dateOf(Selecionado->text());
    MesAno->setText(mesAnoText(selected));
    if (onSelectedDate)
        onSelectedDate(selected);
    DiaEscolhido->setText(diaEscolhidoText(selected));
    DiaEscolhido->adjustSize();
    // A screen reader names the calendar by its month and the grid by its day.
    Calendar1->setAccessibleName(MesAno->text());
    DBGrid1->setAccessibleName(DiaEscolhido->text());
}

void DayView::rereadDay() {
    table_.reread();
}

bool DayView::TableFilterRecord(const db::Record& record) const {
    // The label is read on each call, so new text affects the rows only once the cursor filters
    // again.
    return store::dayFilterAccepts(record, Selecionado->text());
}

bool DayView::AnoBissexto(int year) {
    // 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month must be 1 to 12, as it indexes the table directly. February 2024 gives 28 + 1 = 29.
int DayView::DiasDoMes(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1] + (month == 2 && AnoBissexto(year) ? 1 : 0);
}

// The date is read once at the start, so the tests and sums below use the month being left even
// after the calendar has begun to change.
void DayView::SpeedButton1Click() {
    const int d = Calendar1->day(), m = Calendar1->month(), y = Calendar1->year();
    if (m == 1 && y <= kFirstYear)
        return; // the calendar's first month
    const int targetMonth = m == 1 ? 12 : m - 1;
    const int targetYear = m == 1 ? y - 1 : y;
    // The day is lowered before the month moves, so the calendar is never asked for a date that
    // does not exist. From 31 March 2023 it goes to 28 March, then to 28 February.
    if (d > DiasDoMes(targetYear, targetMonth))
        Calendar1->setDay(DiasDoMes(targetYear, targetMonth));
    if (m >= 2) {
        Calendar1->setMonth(m - 1);
    } else {
        // January and December both have 31 days, so the date between these two calls is valid
        // too.
        Calendar1->setMonth(12);
        Calendar1->setYear(y - 1);
    }
}

void DayView::SpeedButton2Click() {
    const int d = Calendar1->day(), m = Calendar1->month(), y = Calendar1->year();
    if (m == 12 && y >= kLastYear)
        return; // a day text has four digits for its year: nothing lies past December 9999
    const int targetMonth = m == 12 ? 1 : m + 1;
    const int targetYear = m == 12 ? y + 1 : y;
    // 31 January 2024 becomes 29 January, then 29 February. The old day is not remembered: a
    // further step gives 29 March.
    if (d > DiasDoMes(targetYear, targetMonth))
        Calendar1->setDay(DiasDoMes(targetYear, targetMonth));
    if (m < 12) {
        Calendar1->setMonth(m + 1);
    } else {
        // From 31 December 2023 the calendar passes through 31 January 2023 on its way to 31
        // January 2024.
        Calendar1->setMonth(1);
        Calendar1->setYear(y + 1);
    }
}

void DayView::DataHoraClick() {
    MudaCalendario(platform_.clock.now().date());
}

void DayView::MudaCalendario(const QDate& date) {
    // Day, month and year go in together, so no day needs lowering as in the month steps.
    Calendar1->setDate(date);
}

} // namespace lembrix::calendar
