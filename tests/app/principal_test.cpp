/*
 * Starts the whole program against prepared files and checks what the main window then shows,
 * which boxes it raises and what it leaves in the settings file. Settings and appointments that a
 * test needs at start are written before start(), because the window reads them while it opens;
 * tick() then moves the clock on. Widgets are found by their object names, so renaming one breaks
 * the lookup here. Boxes are recorded instead of shown, and their number matters as much as their
 * text. The last test builds the application and the window by hand, to end one before the other.
 */
#include "support/program_fixture.h"

#include "alarm/alarm_group.h"
#include "calendar/day_view.h"
#include "platform/errors.h"
#include "platform/ui/application.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/hints.h"
#include "support/small_disk.h"
#include "support/unprivileged.h"
#include "tray/tray_mode.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

namespace lembrix::testing {
namespace {

using Box = RecordingDialogs::Box;
// Compared whole, both for an uncaught error and for a refused close, so a change of wording in
// the program has to be made here too.
const QString kErrorText = "Ocorreu um erro. (Breve tentarei especificar melhor esta mensagem)";

class StartUp : public ProgramTest {};

TEST_F(StartUp, NormalStartShowsTodayAndTheClockTicksInLongTimeThenHhNnSs) {
    ASSERT_EQ(fake->services.formats.longTimeFormat, "h:nn:ss"); // not the tick's format
    // The hour is below ten so that the two formats can be told apart: the start gives "9:05:07"
    // and the first tick "09:05:08". From ten o'clock on both would read the same.
    start(QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7)));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(principal().windowTitle(), "N@vo's Lembrix");
    EXPECT_EQ(program->application().title(), "Nuvo's Lembrix");
    EXPECT_EQ(principal().size(), QSize(603, 334));
    EXPECT_FALSE(principal().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(find<QLabel>("DataHora")->text(), "terça-feira, 5 de março de 2024");
    EXPECT_EQ(find<QLabel>("HoraLabel")->text(), "9:05:07");
    EXPECT_EQ(principal().agenda.selectedDay(), QDate(2024, 3, 5));
    EXPECT_EQ(find<QLabel>("MesAno")->text(), "março de 2024");
    EXPECT_EQ(find<QLabel>("DiaEscolhido")->text(),
              "Compromissos para o dia 5 de março de 2024, terça-feira:");
    EXPECT_FALSE(program->application().busy());
    EXPECT_TRUE(program->application().onException);

    tick();
    EXPECT_EQ(find<QLabel>("HoraLabel")->text(), "09:05:08");
    // The argument is in milliseconds, so this is one hour; without an argument, as above, the
    // clock moves one second.
    tick(3600 * 1000);
    EXPECT_EQ(find<QLabel>("HoraLabel")->text(), "10:05:08");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(StartUp, ReadsTheDayAndTheNextAppointmentFromTheTable) {
    // The rows go in out of time order, and the grid must still put 09:05 before 14:30. At 10:00
    // the 09:05 row is past, so the next appointment is 14:30, while the row of 6 March stays out
    // of the day's two rows.
    addAppointment("5/3/2024", "14:30", "Dentista");
    addAppointment("5/3/2024", "09:05", "Café");
    addAppointment("6/3/2024", "08:00", "Amanhã");
    start(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    auto* grid = find<platform::DBGrid>("DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "09:05");
    EXPECT_EQ(grid->model()->index(1, 1).data().toString(), "Dentista");
    EXPECT_EQ(find<QLabel>("NextHora")->text(), "14:30");
    EXPECT_EQ(find<QAction>("NextPop")->text(), "Dia 5/3/2024 às 14:30");
}

TEST_F(StartUp, StartInsideTheAppointmentsMinuteStillFindsIt) {
    addAppointment("5/3/2024", "14:30", "Agora");
    // Forty seconds into the minute, a comparison that counted seconds would take 14:30 for past
    // and find nothing. The appointment stays the next one while its minute lasts.
    start(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 40)));
    EXPECT_EQ(find<QLabel>("NextHora")->text(), "14:30");
}

TEST_F(StartUp, SettingsFileSetsTheSwitchesAndDefaultsHoldWithoutIt) {
    struct Case {
        QByteArray extra;
        bool alarm;
        bool tray;
    } cases[] = {
        {"", true, true},
        {"Alarm=0\nTray=0\n", false, false},
        {"alarm=0x0\nTRAY=-1\n", false, true},
        {"Alarm=yes\nTray=\n", true, true},
    };
    // The key names match in any letter case. A value that reads as zero, such as 0x0, switches
    // off and another number, such as -1, switches on; "yes", an empty value and an absent key
    // leave the default, which is on.
    for (const Case& c : cases) {
        writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\n" + c.extra);
        start();
        EXPECT_EQ(find<QToolButton>("ONOFF")->isChecked(), c.alarm) << c.extra.constData();
        EXPECT_EQ(find<QAction>("traystart")->isChecked(), c.tray) << c.extra.constData();
        // Ends this case's program, so that the next start() opens a new window on the newly
        // written file.
        program.reset();
    }
}

TEST_F(StartUp, AMissingTableShowsOneStopBoxThenTheDesignedWindowKeepsTicking) {
    // The directory exists but holds no table, so what fails is the opening of lembrix.db and not
    // the reading of the settings.
    QTemporaryDir empty;
    writeSettings("[Config]\nPath=" + empty.path().toUtf8() + "\n");
    start(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, Box::Stop);
    EXPECT_TRUE(boxes()[0].text.contains("lembrix.db")) << boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes()[0].text.endsWith('.'));
    // No day was ever shown, so both labels keep the texts of the design and the selected day
    // stays invalid instead of falling back to today.
    EXPECT_EQ(find<QLabel>("MesAno")->text(), "Mês/Ano");
    EXPECT_EQ(find<QLabel>("DiaEscolhido")->text(), "Dia");
    EXPECT_FALSE(principal().agenda.selectedDay().isValid());
    EXPECT_EQ(find<platform::DBGrid>("DBGrid1")->model()->rowCount(), 0);
    EXPECT_TRUE(principal().isVisible());

    tick(5000);
    EXPECT_EQ(find<QLabel>("HoraLabel")->text(), "09:00:05");
    // Still the one box from the start: five seconds of clock must not report the missing table
    // again.
    EXPECT_EQ(boxes().size(), 1u);
}

// The last character decides. Letters and '/' (0x2F) sort above '.' (0x2E) and get a full stop;
// '.' itself and '!' (0x21) do not. An empty text has no last character and stays empty.
TEST(StopBoxText, AddsAFullStopOnlyAfterCharactersAboveIt) {
    using platform::Application;
    EXPECT_EQ(Application::stopBoxText("Arquivo ausente"), "Arquivo ausente.");
    EXPECT_EQ(Application::stopBoxText("Pronto."), "Pronto.");
    EXPECT_EQ(Application::stopBoxText("Fim!"), "Fim!"); // '!' sorts below '.'
    EXPECT_EQ(Application::stopBoxText("caminho /tmp/"), "caminho /tmp/.");
    EXPECT_EQ(Application::stopBoxText(""), "");
}

// The events are sent straight to the widget and handled before the call returns, so a test can
// read the status bar on the next line without a real pointer.
class Hints : public ProgramTest {
protected:
    void enter(QWidget* w) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(w, &e);
    }
    void leave(QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
    void moveOver(QWidget* w) {
        QMouseEvent e(QEvent::MouseMove, QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    QString status() { return principal().Status->currentMessage(); }
};

// A hint has a short and a long part. The long one goes to the status bar for whatever control is
// entered; the short one becomes a tool tip on the tool bar's button, with its key added, while a
// label such as DataHora gets none.
TEST_F(Hints, LongPartGoesToTheStatusBarToolTipsOnlyOnToolbarButtons) {
    start();
    enter(find<QWidget>("DBGrid1"));
    EXPECT_EQ(status(), "Esta tabela mostra seus compromissos para o dia selecionado no "
                        "calendário ao lado");
    auto* about = find<QToolButton>("ToolButton7");
    enter(about);
    EXPECT_EQ(status(), "Mostra informações sobre o programa, como versão e endereço na Internet");
    EXPECT_EQ(about->toolTip(), "Sobre (Shift+F1)"); // the short part, and its key
    auto* dataHora = find<QLabel>("DataHora");
    enter(dataHora);
    EXPECT_EQ(status(), "Clique para mudar o calendário para o dia atual");
    EXPECT_TRUE(dataHora->toolTip().isEmpty());
}

TEST_F(Hints, ControlWithoutHintLendsItsParentsAndClearingHandlersEmptyTheBar) {
    start();
    // A cell of the grid's viewport has no hint of its own.
    auto* grid = find<platform::DBGrid>("DBGrid1");
    enter(grid);
    // The pointer passes from the grid to its viewport, as it would on the screen. The second
    // event must find the grid's hint through the parent and not empty the bar.
    enter(grid->viewport());
    EXPECT_EQ(status(), "Esta tabela mostra seus compromissos para o dia selecionado no "
                        "calendário ao lado");
    for (const char* name :
         {"GroupBox2", "GroupBox3", "DiaEscolhido", "PanelAlarm", "NextDesc", "Status"}) {
        // Put back for every control, so that an empty bar proves this control's own handler
        // cleared it and not the one before.
        principal().Status->showMessage("texto");
        moveOver(find<QWidget>(name));
        EXPECT_EQ(status(), "") << name;
    }
}

TEST_F(Hints, AMouseMovePassedUpFromAChildDoesNotClear) {
    start();
    principal().Status->showMessage("texto");
    auto* calendar = find<QWidget>("Calendar1");
    // Qt drops a move with no button held when the widget does not track the mouse. Without this
    // line the calendar would not handle the event or pass it up, and the test would pass without
    // trying anything.
    calendar->setMouseTracking(true);
    QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), calendar->mapToGlobal(QPointF(5, 5)),
                  Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(calendar, &e); // the calendar ignores it; it goes up to GroupBox2
    EXPECT_EQ(status(), "texto");
}

class ErrorsAndClose : public ProgramTest {};

TEST_F(ErrorsAndClose, AnUncaughtErrorShowsTheGenericMessageOnce) {
    start();
    // guard() catches what the function throws and hands it to the application's handler. The
    // error's own text, "qualquer", must not reach the person: the box carries the generic
    // sentence, and its kind is Message, not Stop.
    program->application().guard([] { throw std::runtime_error("qualquer"); });
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, Box::Message);
    EXPECT_EQ(boxes()[0].text, kErrorText);
}

TEST_F(ErrorsAndClose, CloseWritesAlarmAndTrayAndKeepsOtherLines) {
    writeSettings("; minhas notas\r\n[Config]\r\nPath=" + tableDir.path().toUtf8() +
                  "\r\n[Outro]\r\nx=1\r\n");
    start();
    // Only the alarm is changed, so Alarm=0 shows that the button's state is written and Tray=1
    // that an untouched switch is written with its default. Both keys are new to the file and take
    // its CRLF line ends.
    find<QToolButton>("ONOFF")->setChecked(false);
    EXPECT_TRUE(principal().close());
    // The keys land at the end of their own section, the other lines kept.
    EXPECT_EQ(settingsBytes(), "; minhas notas\r\n[Config]\r\nPath=" + tableDir.path().toUtf8() +
                                   "\r\nAlarm=0\r\nTray=1\r\n[Outro]\r\nx=1\r\n");
}

TEST_F(ErrorsAndClose, NoSettingsFileLooksInTheCurrentDirectoryAndCloseCreatesIt) {
    QFile::remove(settingsPath());
    const QString previous = QDir::currentPath();
    // Without a settings file there is no Path, and the table is looked for in the current
    // directory. That directory belongs to the whole process, so it is put back as soon as the
    // start is over, before any check can fail.
    QDir::setCurrent(tableDir.path());
    start();
    QDir::setCurrent(previous);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(find<QToolButton>("ONOFF")->isChecked());
    EXPECT_TRUE(find<QAction>("traystart")->isChecked());
    EXPECT_TRUE(principal().close());
    EXPECT_EQ(settingsBytes(), "[Config]\nAlarm=1\nTray=1\n");
}

TEST_F(ErrorsAndClose, AFailedWriteRefusesTheCloseAndALaterCloseTriesAgain) {
    start();
    const QByteArray before = settingsBytes();
    // The body gathers its checks into one bool, which the helper hands back. Refused means that
    // close() returned false and the window is still on the screen, with the old bytes in the
    // file.
    EXPECT_TRUE(test::inReadOnlyDirectory(windowsDir.path(), [&] {
        const bool refused = !principal().close() && principal().isVisible();
        return refused && boxes().size() == 1 && boxes()[0].text == kErrorText &&
               settingsBytes() == before;
    }));
    EXPECT_TRUE(principal().close());
    // Equality with the old bytes plus one line also shows that the failed attempt left nothing
    // behind, and that the Tray line already there was not written a second time.
    EXPECT_EQ(settingsBytes(), before + "Alarm=1\n");
}

// A disk with no room at close: the person is told which file kept its old
// settings and why, and the program ends all the same.
TEST_F(ErrorsAndClose, AFullDiskAtCloseSaysSoKeepsTheFileAndTheProgramEnds) {
    // The new file system covers the settings directory, so the settings have to be written after
    // it is mounted: a file put there earlier would be hidden under it.
    test::SmallDisk disk(windowsDir.path(), 256 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a file system here (needs root)";
    const QByteArray before =
        "; meu Lembrix\n[Config]\nPath=" + tableDir.path().toUtf8() + "\nAlarm=1\nTray=0\n";
    writeSettings(before);
    start();
    find<QToolButton>("ONOFF")->setChecked(false);
    // Filled only after the start, so that the write at close is the first thing to meet the lack
    // of room.
    disk.fill();
    // Unlike the read-only directory above, a full disk does not hold the window open: close()
    // succeeds, and an Error box names the file in place of the generic sentence.
    EXPECT_TRUE(principal().close());
    EXPECT_FALSE(principal().isVisible());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, Box::Error);
    EXPECT_TRUE(boxes()[0].text.contains(settingsPath())) << boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes()[0].text.contains("não há espaço livre no disco"))
        << boxes()[0].text.toStdString();
    // Alarm=1 stays although the button was switched off: the new value is lost, but the file is
    // neither cut short nor emptied.
    EXPECT_EQ(settingsBytes(), before);
}

// The application outlives the main window: once the window is gone, no hook
// may call into it, and a late failure goes to the platform's own box.
class MainWindowHooks : public ProgramTest {};

TEST_F(MainWindowHooks, AreClearedBeforeTheWindowGoes) {
    // Declared before the window and built without start(), so that the application is still alive
    // after window.reset().
    platform::Application app(fake->dialogs);
    auto window = std::make_unique<app::TPrincipal>(app, fake->services);
    ASSERT_TRUE(boxes().empty());
    // Both hooks must be set first; otherwise finding them empty later would not show that the
    // window's end cleared them.
    ASSERT_TRUE(app.onHint);
    ASSERT_TRUE(app.onException);
    window.reset();
    EXPECT_FALSE(app.onHint);
    EXPECT_FALSE(app.onException);
    // With no hook left, the application itself shows a Stop box. The window's handler would have
    // given a Message box, so the kind tells which of the two answered.
    app.handleException(std::make_exception_ptr(DatabaseError("late")));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes().back().kind, Box::Stop);
}

} // namespace
} // namespace lembrix::testing
