#include "alarm_fixture.h"

#include "app/principal.h"
#include "platform/ui/title_bar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QStatusBar>

namespace lembrix::testing {
namespace {

const QString kRefusal = "Esta versão ainda não suporta mais de um snooze, aguarde atualizações.";
// The title carries the appointment's own time, so it fits just the reminders that come back for
// 14:30.
const QString kSnoozeTitle1430 = "Você tinha o seguinte compromisso marcado para 14:30:";

class Reminder : public AlarmTest {
protected:
    void press(QWidget* target, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
    }
    void previewNext() { find<QAction>("NextPop")->trigger(); }
    bool previewLayout() { return mensagem().SnoozeBut->isHidden() && mensagem().OK->x() == 152; }
    bool reminderLayout() { return !mensagem().SnoozeBut->isHidden() && mensagem().OK->x() == 112; }
};

TEST_F(Reminder, DialogIsANonModalStayOnTopBoxWithOKFocusedAndCentredFirst) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    startAt(QTime(14, 29, 59));
    // A tick without an argument is one second: 14:29:59 becomes 14:30:00 and the reminder is due.
    tick();
    alarm::TMensagem& m = mensagem();
    ASSERT_TRUE(dialogShown());
    EXPECT_FALSE(m.isModal());
    EXPECT_TRUE(m.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(m.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(m.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(m.windowTitle(), "Compromisso");
    EXPECT_EQ(m.size(), QSize(379, 125));
    EXPECT_EQ(m.focusWidget(), m.OK);
    EXPECT_TRUE(m.Hora->isHidden());
    EXPECT_EQ(m.SnoozeBut->toolTip(), "Avisar em 5 minutos");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The horizontal and vertical offsets are added together: 25 and 15 pixels off still passes,
    // 25 and 16 does not.
    EXPECT_LE((m.frameGeometry().center() - screen.center()).manhattanLength(), 40);

    // Pointing at Snooze speaks in the main window's status bar.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(m.SnoozeBut, &enter);
    EXPECT_EQ(principal().Status->currentMessage(),
              "Lembrar novamento do compromisso em 5 minutos");

    // Moved, closed and shown again: it comes back where it was.
    m.move(20, 30);
    m.OK->click();
    EXPECT_FALSE(dialogShown());
    // The preview works here because the clock still stands at exactly 14:30:00. One tick later
    // the panel would be hidden, and the preview would give a message box instead of the dialog.
    previewNext();
    EXPECT_EQ(m.pos(), QPoint(20, 30));
}

// Esc closes like OK, and so does Enter unless Snooze has the focus, once the
// keyboard has been quiet for a second.
TEST_F(Reminder, KeysCloseOrSnoozeTheDialog) {
    struct Case {
        const char* name;
        int key;
        bool focusOnSnooze;
        bool snoozed;
    } cases[] = {
        {"Esc", Qt::Key_Escape, false, false},
        {"Enter on OK", Qt::Key_Return, false, false},
        {"Esc on Snooze", Qt::Key_Escape, true, false},
        {"Enter on Snooze", Qt::Key_Return, true, true},
    };
    addAppointment("5/3/2024", "14:30", "Dentista");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.reset();
        trayImages.clear();
        startAt(QTime(14, 29, 59));
        tick();
        ASSERT_TRUE(dialogShown());
        tick(1100);
        QWidget* target = mensagem().OK;
        if (c.focusOnSnooze) {
            mensagem().SnoozeBut->setFocus();
            target = mensagem().SnoozeBut;
        }
        press(target, c.key);
        EXPECT_FALSE(dialogShown());
        EXPECT_EQ(trayImages, (std::vector<int>{1, 0}));
        EXPECT_EQ(principal().SnoozeTimer->enabled(), c.snoozed);
    }
}

TEST_F(Reminder, SnoozeBringsTheReminderBackSixMinutesLaterEvenWithTheAlarmOff) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    addAppointment("5/3/2024", "18:00", "Jantar");
    startAt(QTime(14, 29, 59));
    tick();
    tickTo(QTime(14, 30, 20));
    mensagem().SnoozeBut->click();
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(trayImages, (std::vector<int>{1, 0}));
    find<QToolButton>("ONOFF")->click(); // off: the snooze still comes
    ASSERT_FALSE(find<QToolButton>("ONOFF")->isChecked());
    principal().showMinimized();

    tickTo(QTime(14, 36, 19, 999));
    EXPECT_EQ(beeps(), 1);
    EXPECT_FALSE(dialogShown());
    tickTo(QTime(14, 36, 20));
    EXPECT_EQ(beeps(), 2);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().Titulo->text(), kSnoozeTitle1430);
    EXPECT_EQ(mensagem().msgtext->text(), "Dentista");
    EXPECT_EQ(mensagem().Hora->text(), "14:30");
    EXPECT_TRUE(reminderLayout());
    EXPECT_EQ(trayImages, (std::vector<int>{1, 0, 1}));
    EXPECT_FALSE(principal().SnoozeTimer->enabled());
    EXPECT_TRUE(principal().isMinimized());

    // Snoozed again: accepted, same texts, another six minutes.
    mensagem().SnoozeBut->click();
    EXPECT_TRUE(boxes().empty());
    tickTo(QTime(14, 42, 19));
    EXPECT_FALSE(dialogShown());
    tickTo(QTime(14, 42, 20));
    EXPECT_EQ(beeps(), 3);
    EXPECT_EQ(mensagem().Titulo->text(), kSnoozeTitle1430);
    EXPECT_EQ(mensagem().msgtext->text(), "Dentista");
    tickTo(QTime(15, 0));
    EXPECT_EQ(beeps(), 3);
}

TEST_F(Reminder, SecondSnoozeIsRefusedAndTheFirstStillComesBack) {
    addAppointment("5/3/2024", "14:30", "Primeiro");
    addAppointment("5/3/2024", "14:31", "Segundo");
    startAt(QTime(14, 29, 59));
    tick();
    tickTo(QTime(14, 30, 20));
    mensagem().SnoozeBut->click();
    tickTo(QTime(14, 31));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().msgtext->text(), "Segundo");

    // The first snooze is pending until 14:36:20, so this one is refused. The dialog must stay
    // open with its texts unchanged, or the second reminder would be lost.
    mensagem().SnoozeBut->click();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, RecordingDialogs::Box::Message);
    EXPECT_EQ(boxes()[0].text, kRefusal);
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().msgtext->text(), "Segundo");
    EXPECT_EQ(mensagem().Hora->text(), "14:31");

    // The pending snooze runs out over the open reminder and takes it over;
    // the one it displaced comes back once it is answered.
    tickTo(QTime(14, 36, 20));
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().Titulo->text(), kSnoozeTitle1430);
    EXPECT_EQ(mensagem().msgtext->text(), "Primeiro");
    EXPECT_EQ(mensagem().Hora->text(), "14:30");
    mensagem().OK->click();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().msgtext->text(), "Segundo");
    EXPECT_EQ(mensagem().Hora->text(), "14:31");
    mensagem().OK->click();
    EXPECT_FALSE(dialogShown());
}

TEST_F(Reminder, PreviewFollowsThePanel) {
    struct Case {
        const char* name;
        bool inTray;
    } cases[] = {{"main window shown", false}, {"main window in the tray", true}};
    addAppointment("5/3/2024", "14:30", "Dentista");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.reset();
        trayImages.clear();
        fake->dialogs.boxes.clear();
        startAt(QTime(14, 0));
        tick();
        if (c.inTray)
            principal().hide();

        previewNext();
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(mensagem().Titulo->text(), "Próximo compromisso (5/3/2024 às 14:30):");
        EXPECT_EQ(mensagem().msgtext->text(), "Dentista");
        EXPECT_TRUE(previewLayout());
        EXPECT_EQ(trayImages, std::vector<int>{1});
        mensagem().OK->click();
        EXPECT_FALSE(dialogShown());
        EXPECT_TRUE(reminderLayout());
        EXPECT_EQ(trayImages, (std::vector<int>{1, 0}));
        EXPECT_TRUE(boxes().empty());

        // Once the panel is hidden, only the message comes.
        find<QToolButton>("ONOFF")->click(); // off, so the alarm opens no dialog
        tickTo(QTime(14, 30, 1));
        ASSERT_FALSE(panelShown());
        previewNext();
        EXPECT_FALSE(dialogShown());
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "Você não possui nenhum compromisso agendado.");
    }
}

TEST_F(Reminder, PreviewAndReminderReplaceEachOtherKeepingTheLayout) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    addAppointment("5/3/2024", "15:00", "Reunião");
    startAt(QTime(14, 29, 50));

    // A reminder falls due over an open preview: no Snooze until it closes,
    // in its notification neither.
    previewNext();
    tickTo(QTime(14, 30));
    EXPECT_EQ(mensagem().Titulo->text(), kReminderTitle);
    EXPECT_EQ(mensagem().msgtext->text(), "Dentista");
    EXPECT_TRUE(previewLayout());
    ASSERT_FALSE(fake->notifier.notices.empty());
    for (const auto& action : fake->notifier.notices.back().actions)
        EXPECT_NE(action.key, "snooze");
    mensagem().OK->click();

    // A preview over an open reminder: it cannot be snoozed any more.
    tickTo(QTime(14, 59, 59));
    tickTo(QTime(15, 0));
    ASSERT_TRUE(dialogShown());
    EXPECT_TRUE(reminderLayout());
    tickTo(QTime(15, 0, 0, 500));
    addAppointment("5/3/2024", "16:00", "Café");
    find<QToolButton>("ToolButton6")->click();
    tick();
    previewNext();
    EXPECT_EQ(mensagem().Titulo->text(), "Próximo compromisso (5/3/2024 às 16:00):");
    EXPECT_EQ(mensagem().msgtext->text(), "Café");
    EXPECT_TRUE(previewLayout());
    // The reminder it replaced comes back once the preview is closed.
    mensagem().OK->click();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().msgtext->text(), "Reunião");
    EXPECT_TRUE(reminderLayout());
}

// A snooze rings with what it snoozed: the reminder, or the texts the dialog
// showed, even when the table says otherwise by then.
TEST_F(Reminder, ASnoozeRingsWithWhatItSnoozedWhateverTheTableSaysSince) {
    struct Case {
        const char* name;
        bool reminder; // else the next appointment's texts, asked for
        QString time;
        QString text;
    } cases[] = {
        {"a reminder", true, "14:30", "Dentista"},
        {"texts asked for", false, "18:00", "Jantar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartOnEmptyTable();
        addAppointment("5/3/2024", "14:30", "Dentista");
        addAppointment("5/3/2024", "18:00", "Jantar");
        startAt(QTime(14, 29, 59));
        tickTo(QTime(14, 30, 20));
        if (!c.reminder) {
            mensagem().OK->click();
            alarm().MostraAviso(kReminderTitle); // the next one: 18:00
        }
        ASSERT_TRUE(dialogShown());
        ASSERT_EQ(mensagem().msgtext->text(), c.text);
        mensagem().SnoozeBut->click();
        ASSERT_FALSE(dialogShown());
        // Both appointments change their descriptions meanwhile.
        for (const QTime& at : {QTime(14, 30), QTime(18, 0)}) {
            store::Appointment changed;
            changed.slot = store::Slot::at(kToday, at, fake->services.formats);
            changed.description = "Outra coisa";
            principal().agenda.put(changed);
        }
        alarm().tableChanged();
        ASSERT_EQ(find<QLabel>("NextDesc")->text(), "Outra coisa");

        tickTo(QTime(14, 36, 20));
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(mensagem().Titulo->text(),
                  "Você tinha o seguinte compromisso marcado para " + c.time + ":");
        EXPECT_EQ(mensagem().msgtext->text(), c.text);
        EXPECT_EQ(mensagem().Hora->text(), c.time);
        EXPECT_EQ(fake->notifier.notices.back().body, c.time + " " + c.text);
        mensagem().OK->click();
    }
}

// A description is shown as typed, markup and all, in the Alarm group and in
// the reminder.
TEST_F(Reminder, StoredTextsShowAsPlainText) {
    const QString marked = "Reunião <b>urgente</b> & <i>sala 2</i>";
    addAppointment("5/3/2024", "14:30", marked);
    startAt(QTime(14, 29, 59));
    const std::vector<QLabel*> alarmLabels = {find<QLabel>("NextData"), find<QLabel>("NextHora"),
                                              find<QLabel>("NextDesc")};
    for (QLabel* label : alarmLabels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_EQ(find<QLabel>("NextDesc")->text(), marked);
    tick();
    ASSERT_TRUE(dialogShown());
    for (QLabel* label : {mensagem().Titulo, mensagem().msgtext, mensagem().Hora})
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_EQ(mensagem().msgtext->text(), marked);
    // Shown whole: the label is as wide as the text with its tags.
    EXPECT_GE(mensagem().msgtext->width(),
              mensagem().msgtext->fontMetrics().horizontalAdvance(marked));
}

// Where the program draws the window frames (weston), the dialog has its own
// title bar above a client area: a list of several lines grows both, so the
// buttons stay inside, and the next reminder shrinks both back.
TEST_F(Reminder, WithItsOwnTitleBarTheButtonsStayInsideAsTheTextGrows) {
    startAt(QTime(14, 0));
    alarm::TMensagem& dialog = mensagem();
    platform::addTitleBar(&dialog);
    const auto* client = dialog.findChild<QWidget*>("ClientArea");
    ASSERT_NE(client, nullptr);
    const int bar = client->y();
    ASSERT_GT(bar, 0);
    const auto inside = [&](const QWidget* button) {
        const QRect onDialog(button->mapTo(&dialog, QPoint(0, 0)), button->size());
        return dialog.rect().contains(onDialog) && client->geometry().contains(onDialog);
    };
    const struct {
        const char* texts;
        int lines;
    } cases[] = {{"one line", 1}, {"a\nb\nc\nd", 4}, {"again one", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts);
        dialog.showContent(
            {kReminderTitle, "14:00", c.texts, alarm::TMensagem::Content::Kind::Texts});
        EXPECT_TRUE(inside(dialog.OK));
        EXPECT_TRUE(inside(dialog.SnoozeBut));
        EXPECT_EQ(dialog.height(), client->height() + bar);
        EXPECT_EQ(client->height(),
                  125 + (c.lines - 1) * dialog.msgtext->fontMetrics().lineSpacing());
        dialog.OKClick();
    }
}

// A description wider than the dialog stays one line, drawn from its place
// to the dialog's right edge and cut there: nothing wraps, shrinks or moves.
TEST_F(Reminder, ALongDescriptionIsCutAtTheDialogsRightEdge) {
    // The phrase has 24 characters, so four of them make 96, within the limit of 100.
    const QString longText = QString("Reunião de planejamento ").repeated(4).left(100);
    addAppointment("5/3/2024", "14:30", longText);
    startAt(QTime(14, 29, 59));
    tick();
    ASSERT_TRUE(dialogShown());
    alarm::TMensagem& m = mensagem();
    EXPECT_EQ(m.msgtext->text(), longText);
    const QImage withText = m.grab().toImage();
    m.msgtext->setText(""); // the same dialog without the description
    const QImage without = m.grab().toImage();
    // The grabbed images are measured in device pixels. At exactly 379 by 125 one image pixel is
    // one widget pixel, so the positions below can be compared with the font metrics.
    ASSERT_EQ(withText.size(), QSize(379, 125));
    ASSERT_EQ(without.size(), withText.size());

    // Starts as a null rectangle, which a union ignores, so the first differing pixel sets the
    // bounds instead of stretching them from the corner.
    QRect ink; // where the description drew
    for (int y = 0; y < withText.height(); ++y)
        for (int x = 0; x < withText.width(); ++x)
            if (withText.pixel(x, y) != without.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    const QFontMetrics metrics(m.msgtext->font());
    EXPECT_GE(ink.left(), 48 - 1);
    EXPECT_LE(ink.left(), 48 + metrics.averageCharWidth());
    // The last column is 378. With an average character width of 7, the text must reach at least
    // column 371, so stopping well short of the edge fails.
    EXPECT_GE(ink.right(), withText.width() - 1 - metrics.averageCharWidth());
    EXPECT_GE(ink.top(), 32);
    EXPECT_LE(ink.height(), metrics.height()) << "more than one line";
}

} // namespace
} // namespace lembrix::testing
