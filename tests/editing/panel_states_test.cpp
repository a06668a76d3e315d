#include "support/panel_fixture.h"

#include <QEnterEvent>
#include <QGroupBox>
#include <QMouseEvent>
#include <QWindow>

namespace lembrix::testing {
namespace {

using State = db::Cursor::State;

class PanelStates : public PanelTest {};

TEST_F(PanelStates, NewOpensAnEmptyRecordOnTheSelectedDayWithTheFocusOnTheDate) {
    threeAppointments();
    EXPECT_FALSE(panel1()->isEnabled());
    clickRow(1);
    click("ToolButton4");
    EXPECT_TRUE(panel1()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), dataPic());
    EXPECT_EQ(table().state(), State::Inserting);
    EXPECT_EQ(grid()->model()->rowCount(), 4);
    EXPECT_EQ(grid()->model()->headerData(1, Qt::Vertical).toString(), "*");
    EXPECT_EQ(horaEdit()->maskedText(), "  :  ");
    EXPECT_EQ(descEdit()->text(), "");
    EXPECT_EQ(dataPic()->date(), QDate(2024, 3, 5));
}

TEST_F(PanelStates, DeleteDiscardsANewRecordOrDeletesTheEditedOrCurrentOne) {
    threeAppointments();
    // Adding: nothing is deleted, nothing stored.
    click("ToolButton4");
    typeTime("1200");
    typeDescription("Almoço");
    click("ToolButton5");
    EXPECT_FALSE(panel1()->isEnabled());
    EXPECT_EQ(table().state(), State::Browsing);
    EXPECT_EQ(gridRows(), QStringList({"08:00 Café", "10:00 Consulta", "16:00 Academia"}));

    // Editing: the appointment under edit goes, its typed change with it.
    clickRow(1);
    click("ToolButton3");
    typeDescription("Consulta adiada");
    click("ToolButton5");
    EXPECT_EQ(gridRows(), QStringList({"08:00 Café", "16:00 Academia"}));

    // Browsing: the current row goes at once, without a question.
    clickRow(1);
    click("ToolButton5");
    EXPECT_EQ(gridRows(), QStringList({"08:00 Café"}));
    EXPECT_EQ(stored(), QStringList({"5/3/2024 05/03/2024 08:00 Café"}));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(selectedDay(), QDate(2024, 3, 5));

    // Nothing left to delete: the table refuses, the generic message shows it.
    click("ToolButton5");
    click("ToolButton5");
    EXPECT_EQ(errorTexts(), std::vector<QString>{"plain: " + kGenericError});
    EXPECT_FALSE(panel1()->isEnabled());
}

TEST_F(PanelStates, CancelDropsTheChangesAndShowsTheCurrentRecordAgain) {
    threeAppointments();
    clickRow(2);
    click("ToolButton3");
    dataPic()->setDate(QDate(2024, 4, 1));
    typeTime("1700");
    typeDescription("Natação");
    click("ToolButton1");
    EXPECT_FALSE(panel1()->isEnabled());
    EXPECT_EQ(table().state(), State::Browsing);
    EXPECT_EQ(horaEdit()->maskedText(), "16:00");
    EXPECT_EQ(descEdit()->text(), "Academia");
    EXPECT_EQ(dataPic()->date(), QDate(2024, 3, 5));
    EXPECT_EQ(stored().size(), 3);
    EXPECT_TRUE(stored().contains("5/3/2024 05/03/2024 16:00 Academia"));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PanelStates, EditOnADayWithoutAppointmentsStartsANewRecordWithTheFocusOnTheTime) {
    startAt(QDate(2024, 3, 5));
    click("ToolButton3");
    EXPECT_TRUE(panel1()->isEnabled());
    EXPECT_EQ(table().state(), State::Inserting);
    EXPECT_EQ(QApplication::focusWidget(), horaEdit());
    // Edit again while adding changes nothing.
    click("ToolButton3");
    EXPECT_EQ(table().state(), State::Inserting);
    EXPECT_EQ(grid()->model()->rowCount(), 1);
}

TEST_F(PanelStates, BrowsingTheGridShowsEachTimeAndDescriptionInTheDisabledPanel) {
    threeAppointments();
    const char* expected[][2] = {{"08:00", "Café"}, {"10:00", "Consulta"}, {"16:00", "Academia"}};
    for (int row : {2, 0, 1}) {
        clickRow(row);
        EXPECT_EQ(table().currentRow(), row);
        EXPECT_EQ(grid()->model()->headerData(row, Qt::Vertical).toString(), "▶");
        EXPECT_EQ(horaEdit()->maskedText(), expected[row][0]);
        EXPECT_EQ(descEdit()->text(), expected[row][1]);
        EXPECT_FALSE(horaEdit()->isEnabled());
    }
}

TEST_F(PanelStates, ClickOnTheGroupBeepsAndHintsOnlyWhileThePanelIsDisabled) {
    startAt(QDate(2024, 3, 5));
    auto* group = find<QGroupBox>("GroupBox1");
    const QString hint = "Escolha 'Novo' ou 'Editar' na barra fe ferramentas para adicionar um "
                         "compromisso ou editar o atual.";
    // On the disabled panel (over the time field), then on the group's free area.
    const QPoint overPanel = panel1()->mapTo(group, horaEdit()->geometry().center());
    for (QPoint at : {overPanel, QPoint(20, 40)}) {
        find<QStatusBar>("Status")->clearMessage();
        QTest::mouseClick(group, Qt::LeftButton, {}, at);
        EXPECT_EQ(status(), hint);
    }
    EXPECT_EQ(fake->beeper.beeps, 2);

    click("ToolButton4");
    find<QStatusBar>("Status")->clearMessage();
    QTest::mouseClick(group, Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_EQ(status(), "");
    EXPECT_EQ(fake->beeper.beeps, 2);
}

TEST_F(PanelStates, EachFieldWritesItsStatusTextOnEntryAndClearsItOnExit) {
    startAt(QDate(2024, 3, 5));
    click("ToolButton4"); // focus on the date
    EXPECT_EQ(status(), "Escolha a data do compromisso (Clique na seta para abrir um calendário)");
    horaEdit()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(status(), "Digite o horário do compromisso (formato de 24 horas)");
    QTest::keyClick(horaEdit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), descEdit());
    EXPECT_EQ(status(), R"(Digite a descrição. Não se esqueça de clicar em "Gravar")");
    QTest::keyClick(descEdit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dataPic());
    EXPECT_EQ(status(), "Escolha a data do compromisso (Clique na seta para abrir um calendário)");
    click("ToolButton1"); // the panel closes and the date field loses the focus
    EXPECT_EQ(status(), "");
}

// A refused Save's box closes over a pointer still on Save: the enter events
// that uncover the window are no pointing, and the button's hint from before
// the box does not come back over what the focus wrote, until the pointer moves.
TEST_F(PanelStates, AfterABoxTheStatusBarIsLeftToTheFocusUntilThePointerMoves) {
    const auto enter = [](QWidget* w) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(w, &e);
    };
    const auto leave = [](QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    };
    addAppointment("5/3/2024", "16:00", "Academia");
    startAt(QDate(2024, 3, 5));
    click("ToolButton4");
    typeTime("1600");
    typeDescription("Dentista");
    auto* save = find<QToolButton>("PostBut");
    enter(save);
    EXPECT_EQ(status(), "Grava as informações digitadas");

    leave(save); // the box comes up over the window
    leave(&principal());
    click("PostBut");
    ASSERT_EQ(errorTexts(), std::vector<QString>{kDuplicate});
    EXPECT_EQ(QApplication::focusWidget(), horaEdit());
    enter(&principal()); // and goes, uncovering the window under the pointer
    enter(save);
    EXPECT_EQ(status(), "Digite o horário do compromisso (formato de 24 horas)");

    // The pointer moves on to the grid: its hint shows again.
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), grid()->mapToGlobal(QPointF(1, 1)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(principal().windowHandle(), &move);
    leave(save);
    enter(grid());
    EXPECT_EQ(status(), "Esta tabela mostra seus compromissos para o dia selecionado no "
                        "calendário ao lado");
}

TEST_F(PanelStates, LeavingAnIncompleteTimeBeepsKeepsTheFocusAndEscRestores) {
    addAppointment("5/3/2024", "10:00", "Consulta");
    startAt(QDate(2024, 3, 5));
    click("ToolButton3");
    horaEdit()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(horaEdit()->text(), "10:00");
    horaEdit()->setCursorPosition(3);
    QTest::keyClick(horaEdit(), Qt::Key_Delete);
    EXPECT_EQ(horaEdit()->text(), "10:_0"); // underscores while editing
    EXPECT_EQ(horaEdit()->maskedText(), "10: 0");

    QTest::keyClick(horaEdit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), horaEdit());
    EXPECT_EQ(fake->beeper.beeps, 1);
    EXPECT_EQ(errorTexts(), std::vector<QString>{"plain: " + kGenericError});

    QTest::keyClick(horaEdit(), Qt::Key_Return); // Enter runs the same check
    EXPECT_EQ(fake->beeper.beeps, 2);
    EXPECT_EQ(boxes().size(), 2u);

    QTest::keyClick(horaEdit(), Qt::Key_Escape);
    EXPECT_EQ(horaEdit()->maskedText(), "10:00");
    QTest::keyClick(horaEdit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), descEdit());
    EXPECT_EQ(boxes().size(), 2u);

    // A blank time may be left; Save then reports it as message 1.
    typeTime("");
    QTest::keyClick(horaEdit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), descEdit());
    EXPECT_EQ(horaEdit()->text(), "  :  ");
    EXPECT_EQ(boxes().size(), 2u);
}

// A new appointment with only a description never reaches the table: changing
// the day, moving to another row or pressing New again drops it, with no box.
TEST_F(PanelStates, ANewRecordWithOnlyADescriptionIsDroppedWhenLeft) {
    threeAppointments();
    const std::function<void()> leave[] = {
        [this] { clickDay(6); },
        [this] { clickRow(2); },
        [this] { click("ToolButton4"); },
    };
    for (size_t i = 0; i < std::size(leave); ++i) {
        SCOPED_TRACE(i);
        clickDay(5);
        click("ToolButton4");
        typeTime("1300");
        typeDescription("Só a descrição");
        leave[i]();
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(stored().size(), 3);
        EXPECT_NE(descEdit()->text(), "Só a descrição");
        click("ToolButton1");
    }
}

// Ctrl+E: what is typed next replaces the time of the appointment selected.
TEST_F(PanelStates, EditPutsTheFocusInTheTimeWithItsTextSelected) {
    threeAppointments();
    clickRow(2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    // A button's key presses it for a moment and clicks it on release.
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == horaEdit(); }));
    EXPECT_EQ(horaEdit()->selectedText(), "16:00");
    EXPECT_EQ(status(), "Digite o horário do compromisso (formato de 24 horas)");
    QTest::keyClicks(horaEdit(), "1830");
    QTest::keyClick(horaEdit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !panel1()->isEnabled(); }));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(gridRows(), QStringList({"08:00 Café", "10:00 Consulta", "18:30 Academia"}));
}

// Another day, another row, a month key or the jump to today while a record
// is added or edited: the panel closes at once as Cancel closes it, nothing
// of the record stored half, and the status bar says nothing was saved.
TEST_F(PanelStates, LeavingTheRecordClosesThePanelSayingNothingWasSaved) {
    const QString unsaved = R"(Nada foi gravado: a edição terminou ao mudar de dia ou de )"
                            R"(compromisso antes de clicar em "Gravar".)";
    addAppointment("6/3/2024", "09:00", "Dentista");
    threeAppointments();
    const QStringList before = stored();
    const auto key = [this](QKeyCombination k) {
        calendar()->setFocus(Qt::OtherFocusReason); // the fields keep the month keys
        QTest::keyClick(calendar(), k.key(), k.keyboardModifiers());
    };
    const struct {
        const char* what;
        int day;
        int row;
        std::function<void()> leave;
        QStringList rows; // the grid afterwards
    } leaves[] = {
        {"another day", 5, 1, [this] { clickDay(6); }, {"09:00 Dentista"}},
        {"another row",
         5,
         1,
         [this] { clickRow(2); },
         {"08:00 Café", "10:00 Consulta", "16:00 Academia"}},
        {"the next month", 5, 1, [&] { key(Qt::Key_PageDown); }, {}},
        {"the day's arrow key", 5, 1, [&] { key(Qt::Key_Right); }, {"09:00 Dentista"}},
        {"today",
         6,
         0,
         [&] { key(Qt::CTRL | Qt::Key_T); },
         {"08:00 Café", "10:00 Consulta", "16:00 Academia"}},
    };
    for (const auto& l : leaves) {
        for (const char* open : {"ToolButton3", "ToolButton4"}) {
            SCOPED_TRACE(std::string(l.what) + " from " + open);
            calendar()->setDate(QDate(2024, 3, l.day));
            clickRow(l.row);
            click(open);
            typeTime("1130");
            typeDescription("Mudado");
            l.leave();
            EXPECT_FALSE(panel1()->isEnabled());
            EXPECT_EQ(table().state(), State::Browsing);
            EXPECT_EQ(status(), unsaved);
            EXPECT_TRUE(boxes().empty());
            EXPECT_EQ(stored(), before);
            EXPECT_EQ(gridRows(), l.rows);
            // The panel shows the record it stands on, as after Cancel.
            EXPECT_EQ(descEdit()->text(), table().fieldText(store::field::Descricao));
            EXPECT_EQ(dataPic()->date(), calendar()->date());
            // Typing goes nowhere now; Save while browsing says so as before.
            QTest::keyClicks(QApplication::focusWidget(), "x");
            EXPECT_EQ(stored(), before);
        }
    }
    // New while editing is no leaving: the record ends as the table ends it and
    // the panel stays open on the new one.
    calendar()->setDate(QDate(2024, 3, 5));
    clickRow(0);
    click("ToolButton3");
    click("ToolButton4");
    EXPECT_TRUE(panel1()->isEnabled());
    EXPECT_EQ(table().state(), State::Inserting);
    EXPECT_NE(status(), unsaved);
}

} // namespace
} // namespace lembrix::testing
