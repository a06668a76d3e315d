// The windows place their captions at fixed pixels. With the fonts the program
// uses, every caption and title that is shown must fit inside its own box and
// inside its parent, for the widest texts the program writes into them.
#include "about/sobre.h"
#include "alarm/alarm_group.h"
#include "alarm/mensagem.h"
#include "calendar/day_view.h"
#include "support/program_fixture.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace lembrix::testing {
namespace {

QString describe(const QWidget& w, const QString& text) {
    const QString name = w.objectName().isEmpty() ? w.metaObject()->className() : w.objectName();
    return QString("%1 \"%2\"").arg(name, text);
}

QString sizeText(const QSize& s) {
    return QString("%1x%2").arg(s.width()).arg(s.height());
}

// What a widget's text needs: nothing for widgets without a caption.
std::optional<std::pair<QString, QSize>> captionNeeds(const QWidget& w) {
    const QFontMetrics fm = w.fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        if (label->text().isEmpty())
            return std::nullopt;
        const QSize need = label->wordWrap() ? QSize(w.width(), label->heightForWidth(w.width()))
                                             : label->sizeHint();
        return std::pair(label->text(), need);
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(&w)) {
        if (box->title().isEmpty())
            return std::nullopt;
        return std::pair(box->title(), QSize(fm.horizontalAdvance(box->title()) + 16, 0));
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&w)) {
        const QString text = QString(button->text()).remove('&');
        return std::pair(text, QSize(fm.horizontalAdvance(text) + 8, fm.height()));
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&w); edit && edit->isReadOnly())
        return std::pair(edit->text(), QSize(fm.horizontalAdvance(edit->text()) + 4, fm.height()));
    return std::nullopt;
}

// Every shown caption of a window that does not fit, with what it needs, one
// a line. `cutByDesign` names the labels whose texts may run past their edge.
std::string misfits(const QWidget& window, const QStringList& cutByDesign = {}) {
    QStringList found;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || cutByDesign.contains(w->objectName()))
            continue;
        const auto needs = captionNeeds(*w);
        if (!needs)
            continue;
        const auto& [text, need] = *needs;
        if (!w->parentWidget()->rect().contains(w->geometry()))
            found << describe(*w, text) + " at " + QString("%1,%2 ").arg(w->x()).arg(w->y()) +
                         sizeText(w->size()) + " leaves its parent of " +
                         sizeText(w->parentWidget()->size());
        else if (need.width() > w->width() || need.height() > w->height())
            found << describe(*w, text) + " needs " + sizeText(need) + " in " +
                         sizeText(w->size()) + " (" + QFontInfo(w->font()).family() + " " +
                         QString::number(QFontInfo(w->font()).pixelSize()) + " px)";
    }
    return found.join('\n').toStdString();
}

class LayoutFontsTest : public ProgramTest {
protected:
    alarm::AlarmGroup& alarm() { return *principal().alarmGroup; }
    alarm::TMensagem& mensagem() { return program->Mensagem(); }

    // The reminder dialog's captions; its description is cut at its edge by design.
    void expectReminderFits(const char* when) {
        ASSERT_TRUE(mensagem().isVisible()) << when;
        EXPECT_EQ(misfits(mensagem(), {"msgtext"}), "") << when;
    }
};

TEST_F(LayoutFontsTest, EveryCaptionIsInTheMappedFamily) {
    start();
    // The fonts the windows are laid out for resolve to the family they are
    // mapped to, in every control: a missing family, or a control that lost its window's
    // font, leaves the layouts to whatever the machine has.
    const QString mapped = QFont::substitute("Arial").toLower();
    ASSERT_FALSE(mapped.isEmpty());
    for (const QWidget* window :
         {static_cast<QWidget*>(&principal()), static_cast<QWidget*>(&mensagem()),
          static_cast<QWidget*>(&program->Sobre())})
        for (const QWidget* w : window->findChildren<QWidget*>())
            if (captionNeeds(*w)) {
                EXPECT_EQ(QFontInfo(w->font()).family().toLower(), mapped)
                    << describe(*w, "").toStdString() << " asks for "
                    << w->font().family().toStdString() << "; is the font package installed?";
                // Asked for by that family's own name: a name the machine
                // lacks makes every new font search that name's fallbacks.
                EXPECT_EQ(w->font().family().toLower(), mapped) << describe(*w, "").toStdString();
            }
}

TEST_F(LayoutFontsTest, MainWindowCaptionsFitOnEveryDayOfAYear) {
    start(QDateTime(QDate(2026, 1, 1), QTime(23, 59, 58)));
    for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1)) {
        // The clock labels follow the clock; the day view follows the calendar.
        fake->scheduler.skip(fake->clock.now().msecsTo(QDateTime(day, QTime(23, 59, 58))));
        tick();
        principal().dayView->MudaCalendario(day);
        const std::string found = misfits(principal(), {"NextDesc"});
        ASSERT_EQ(found, "") << day.toString(Qt::ISODate).toStdString();
        const QLabel* date = find<QLabel>("DataHora");
        const QLabel* time = find<QLabel>("HoraLabel");
        ASSERT_LT(date->geometry().right(), time->geometry().left())
            << date->text().toStdString() << " runs into " << time->text().toStdString();
    }
}

TEST_F(LayoutFontsTest, ReminderTitlesFitTheDialog) {
    // Two-digit day, month and hour: the widest day and time texts.
    addAppointment("28/12/2026", "23:59", "Reunião");
    start(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 30)));
    tick();
    EXPECT_EQ(misfits(principal(), {"NextDesc"}), "") << "with the next appointment";

    alarm().NextPopClick();
    expectReminderFits("the preview");
    mensagem().OK->click();

    tick(fake->clock.now().msecsTo(QDateTime(QDate(2026, 12, 28), QTime(23, 59))));
    expectReminderFits("the reminder");
    mensagem().SnoozeBut->click();
    ASSERT_FALSE(mensagem().isVisible());
    tick(360000);
    ASSERT_TRUE(mensagem().Titulo->text().endsWith(" 23:59:"))
        << mensagem().Titulo->text().toStdString();
    expectReminderFits("the snoozed reminder");
}

// The reminder ahead at its widest (two-digit hour, "60 minutos"), and the
// list of reminders missed while closed, ten lines and how many more.
TEST_F(LayoutFontsTest, AheadAndMissedTitlesFitTheDialog) {
    for (int i = 0; i < 12; ++i)
        addAppointment("28/12/2026", QString("21:%1").arg(i + 10), "Reunião");
    addAppointment("28/12/2026", "23:59", "Reunião");
    writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\nTray=0\nAntecedencia=60\n");
    start(QDateTime(QDate(2026, 12, 28), QTime(20, 0)));
    tick();
    program.reset();
    start(QDateTime(QDate(2026, 12, 28), QTime(22, 58, 59)));
    tick();
    ASSERT_EQ(mensagem().msgtext->text().count('\n'), 10);
    expectReminderFits("the missed reminders");
    mensagem().OK->click();
    tick();
    ASSERT_TRUE(mensagem().Titulo->text().contains("(daqui a 60 minutos)"))
        << mensagem().Titulo->text().toStdString();
    expectReminderFits("the reminder ahead");
}

TEST_F(LayoutFontsTest, AboutDialogCaptionsFit) {
    start();
    program->Sobre().show(); // its large captions take their size when shown
    EXPECT_EQ(misfits(program->Sobre()), "");
    program->Sobre().hide();
}

} // namespace
} // namespace lembrix::testing
