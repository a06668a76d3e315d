// What a screen reader reads of the program: names, roles, descriptions and
// states of the controls, the day grid, the status bar and the two dialogs.
#include "support/panel_fixture.h"

#include "about/sobre.h"
#include "alarm/alarm_group.h"
#include "alarm/mensagem.h"
#include "app/program.h"

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>

namespace lembrix::testing {
namespace {

// Qt keeps the interface in its own cache, so no caller deletes it. It is null for an object Qt
// has no interface for; nameOf and descriptionOf use the result unchecked, so pass them only
// objects that have one.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}
QString nameOf(QObject* object) {
    return accessible(object)->text(QAccessible::Name);
}
QString descriptionOf(QObject* object) {
    return accessible(object)->text(QAccessible::Description);
}

// The shown controls a user acts on that a screen reader could only call by
// their role: buttons, check boxes and entry fields without a name.
QStringList unnamedControls(QAccessibleInterface* iface) {
    // Containers, tables and plain labels are not in this list: they are walked through for their
    // children but never reported themselves.
    static const QList<QAccessible::Role> acted = {
        QAccessible::Button,       QAccessible::CheckBox,      QAccessible::RadioButton,
        QAccessible::EditableText, QAccessible::SpinBox,       QAccessible::ComboBox,
        QAccessible::ButtonMenu,   QAccessible::ButtonDropDown};
    QStringList found;
    // An invisible node ends the walk for its whole subtree. A window that is not up therefore
    // gives an empty list, the same as one with nothing unnamed, so show a window before checking
    // it.
    if (iface->state().invisible)
        return found;
    // A name made of blanks alone counts as missing. The object name goes into the result to
    // identify the control; "?" stands for an interface with no QObject behind it.
    if (acted.contains(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
        found << (iface->object() ? iface->object()->objectName() : QStringLiteral("?"));
    for (int i = 0; i < iface->childCount(); ++i)
        found << unnamedControls(iface->child(i));
    return found;
}

// Adds nothing to PanelTest; TEST_F takes the suite's name from the fixture class, so the type is
// what groups these tests as Names.
class Names : public PanelTest {};

TEST_F(Names, NoShownControlIsLeftWithoutANameInAnyWindowOrState) {
    addAppointment("5/3/2024", "14:30", "Reunião de equipe");
    startAt(QDate(2024, 3, 5));
    EXPECT_EQ(unnamedControls(accessible(&principal())), QStringList()) << "browsing";
    // Adding opens the panel's entry fields, so the second walk covers them in their enabled state
    // too.
    click("ToolButton4");
    EXPECT_EQ(unnamedControls(accessible(&principal())), QStringList()) << "adding";

    principal().alarmGroup->MostraAviso("Você tem o seguinte compromisso:");
    EXPECT_EQ(unnamedControls(accessible(&program->Mensagem())), QStringList());
    // Shown with show(), which returns at once; the Shift+F1 route runs the dialog modally and
    // would hold the test here until something closed it.
    program->Sobre().show();
    EXPECT_EQ(unnamedControls(accessible(&program->Sobre())), QStringList());
    program->Sobre().hide();
}

TEST_F(Names, IconButtonsAreNamedByTheirHintsAndFieldsByTheirCaptions) {
    startAt(QDate(2024, 3, 5));
    // Names carry no key, although the tool tips do: ToolButton4 shows "Novo (Ctrl+N)" but reads
    // "Novo". An empty description means none may be read. Texts are compared whole, spelling
    // included, so a wording changed in the program has to change here as well.
    const struct {
        const char* control;
        QString name;
        QString description;
    } cases[] = {
        {"ToolButton4", "Novo", "Adiciona um novo registro"},
        {"ToolButton3", "Editar", "Edita o registro atual"},
        {"ToolButton1", "Cancelar", "Cancela as alterações realizadas"},
        {"PostBut", "Gravar", "Grava as informações digitadas"},
        {"ToolButton5", "Excluir", "Apaga o registro selecinado"},
        {"SpeedButton1", "Mês Anterior", ""},
        {"SpeedButton2", "Próximo Mês", ""},
        {"ToolButton6", "Atualizar",
         "Recalcula o próximo compromisso manualmente, caso a data atual tenha sido alterada."},
        {"ToolButton8", "Esconder",
         "Miniminiza o programa mostrando seu ícone ao lado do relógio. Clique com o botão "
         "direito para mais opções."},
        {"ToolButton7", "Sobre",
         "Mostra informações sobre o programa, como versão e endereço na Internet"},
        {"DataPic", "Data:", ""},
        {"HoraEdit", "Hora:", ""},
        {"DescEdit", "Descrição:", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        QWidget* control = find<QWidget>(c.control);
        // Stops at a missing control, since the reads below would dereference null; a wrong text
        // only fails its own row and the loop goes on.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(nameOf(control), c.name);
        EXPECT_EQ(descriptionOf(control), c.description);
    }
}

TEST_F(Names, TheAlarmSwitchIsNamedForWhatItDoesWithOnOrOffAsItsState) {
    startAt(QDate(2024, 3, 5));
    QToolButton* onoff = find<QToolButton>("ONOFF");
    // The values are the states expected at the top of each pass, not states being set. The alarm
    // starts on and the click at the end of a pass flips it: on, off, on, and the last click
    // leaves it off.
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        QAccessibleInterface* iface = accessible(onoff);
        EXPECT_TRUE(iface->state().checkable);
        // The state flag is a one-bit integer field; the cast gives both sides the same type.
        EXPECT_EQ(bool(iface->state().checked), on);
        // The name stays; what the next click does is not read as its name.
        EXPECT_EQ(iface->text(QAccessible::Name), "Alarme");
        EXPECT_EQ(iface->text(QAccessible::Description),
                  on ? "O alarme está agora ligado."
                     : "O alarme está agora desligado. Você não será avisado de um compromisso.");
        onoff->click();
    }
}

TEST_F(Names, TheGridIsATableNamedByItsDayWithItsColumnsAndRows) {
    addAppointment("5/3/2024", "09:00", "Dentista");
    addAppointment("5/3/2024", "14:30", "Reunião de equipe");
    startAt(QDate(2024, 3, 5));
    QAccessibleInterface* iface = accessible(grid());
    ASSERT_EQ(iface->role(), QAccessible::Table);
    // The grid borrows the text of the label that announces the chosen day, so the two must stay
    // equal.
    EXPECT_EQ(iface->text(QAccessible::Name), label("DiaEscolhido"));
    EXPECT_EQ(iface->text(QAccessible::Description),
              "Esta tabela mostra seus compromissos para o dia selecionado no calendário ao lado");
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->columnDescription(0), "Hora");
    EXPECT_EQ(table->columnDescription(1), "Descrição");
    // An assertion, because the cellAt calls below need a second row to exist.
    ASSERT_EQ(table->rowCount(), 2);
    // The row header reads the row's state, not the mark it draws.
    QAccessibleInterface* rowHeader = nullptr;
    // Searched by role because the table's children mix headers and cells. The first row header
    // found belongs to row 0, the current record after the start.
    for (int i = 0; i < iface->childCount() && rowHeader == nullptr; ++i)
        if (iface->child(i)->role() == QAccessible::RowHeader)
            rowHeader = iface->child(i);
    ASSERT_NE(rowHeader, nullptr);
    EXPECT_EQ(rowHeader->text(QAccessible::Name), "Registro atual");
    EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Name), "14:30");
    EXPECT_EQ(table->cellAt(1, 1)->text(QAccessible::Name), "Reunião de equipe");
    EXPECT_TRUE(table->isRowSelected(0));

    clickRow(1);
    EXPECT_TRUE(table->isRowSelected(1));
    EXPECT_FALSE(table->isRowSelected(0));

    // Day 6 has no appointments. The interface fetched before the click is read again, so name and
    // row count must follow the data rather than be fixed when it was created.
    clickDay(6);
    EXPECT_EQ(iface->text(QAccessible::Name),
              "Compromissos para o dia 6 de março de 2024, quarta-feira:");
    EXPECT_EQ(table->rowCount(), 0);
}

TEST_F(Names, TheCalendarIsNamedByItsMonthAndItsDaysByTheirDates) {
    startAt(QDate(2024, 3, 5));
    QAccessibleInterface* iface = accessible(calendar());
    EXPECT_EQ(iface->text(QAccessible::Name), "março de 2024");
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);
    // 5 March 2024 is the Tuesday of the second week row.
    EXPECT_EQ(table->cellAt(1, 2)->text(QAccessible::Name), "terça-feira, 5 de março de 2024");
    // This compares pointers: the calendar must hand out the same interface for a cell each time.
    // With nothing selected, value(0) is null and the comparison fails without a crash.
    EXPECT_EQ(table->selectedCells().value(0), table->cellAt(1, 2));
    clickDay(6);
    EXPECT_EQ(table->selectedCells().value(0)->text(QAccessible::Name),
              "quarta-feira, 6 de março de 2024");
}

TEST_F(Names, TheStatusBarReadsWhatItShows) {
    startAt(QDate(2024, 3, 5));
    // The panel is disabled while browsing and a disabled field takes no focus, so adding comes
    // first; the status text then follows the focus to the time field.
    click("ToolButton4");
    horaEdit()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(nameOf(principal().Status), "Digite o horário do compromisso (formato de 24 horas)");
    EXPECT_EQ(accessible(principal().Status)->role(), QAccessible::StatusBar);
    // Its name is its own, so that it is read and announced as it changes.
    EXPECT_EQ(principal().Status->accessibleName(),
              "Digite o horário do compromisso (formato de 24 horas)");
}

TEST_F(Names, ToolBarsAndTheReminderPictureAreNamed) {
    startAt(QDate(2024, 3, 5));
    const struct {
        QWidget* widget;
        QString name;
    } cases[] = {
        {find<QWidget>("ToolBar1"), "Adicionar/Editar"},
        {find<QWidget>("ToolBar2"), "Alarme"},
        {find<QWidget>("ToolBar3"), "Programa"},
        {program->Mensagem().Image1, "Lembrete"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.widget, nullptr) << c.name.toStdString();
        EXPECT_EQ(nameOf(c.widget), c.name);
    }
}

TEST_F(Names, TheOpenDropDownCalendarIsAWindowOfTheProgram) {
    startAt(QDate(2024, 3, 5));
    click("ToolButton4");
    QAccessibleInterface* app = accessible(qApp);
    // Reads the window list afresh on each call, as the drop-down enters and leaves it during the
    // test.
    const auto windowNames = [app] {
        QStringList names;
        for (int i = 0; i < app->childCount(); ++i)
            names << app->child(i)->text(QAccessible::Name);
        return names;
    };
    EXPECT_FALSE(windowNames().contains("Calendário"));
    dataPic()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dataPic(), Qt::Key_F4);
    QWidget* dropDown = dataPic()->calendarWidget()->window();
    ASSERT_TRUE(dropDown->isVisible());
    ASSERT_TRUE(windowNames().contains("Calendário")) << windowNames().join(", ").toStdString();
    QAccessibleInterface* iface = accessible(dropDown);
    // Both directions must agree: the index the application gives for the calendar is the place
    // where child(i) returns it, and the calendar's parent is the application. A reader moving up
    // and down the tree relies on this.
    EXPECT_EQ(app->indexOfChild(iface), int(windowNames().indexOf("Calendário")));
    EXPECT_EQ(iface->parent(), app);
    dropDown->close();
    EXPECT_FALSE(windowNames().contains("Calendário"));
}

TEST_F(Names, TheReminderIsAnAlertReadWithItsTitleAndDescription) {
    addAppointment("5/3/2024", "14:30", "Reunião de equipe");
    startAt(QDate(2024, 3, 5));
    // The argument becomes the first half of the description; the appointment's own text follows
    // after a space.
    principal().alarmGroup->MostraAviso("Você tem o seguinte compromisso:");
    QAccessibleInterface* iface = accessible(&program->Mensagem());
    EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
    EXPECT_EQ(iface->text(QAccessible::Name), "Compromisso");
    EXPECT_EQ(iface->text(QAccessible::Description),
              "Você tem o seguinte compromisso: Reunião de equipe");
    // A new text on the open dialog is what is read from then on.
    program->Mensagem().msgtext->setText("Outra coisa");
    EXPECT_EQ(iface->text(QAccessible::Description),
              "Você tem o seguinte compromisso: Outra coisa");
    EXPECT_EQ(nameOf(program->Mensagem().SnoozeBut), "Snooze");
}

TEST_F(Names, TheAboutDialogIsReadTopToBottomAndItsFieldsAreNamed) {
    startAt(QDate(2024, 3, 5));
    about::TSobre& sobre = program->Sobre();
    QAccessibleInterface* iface = accessible(&sobre);
    EXPECT_EQ(iface->role(), QAccessible::Dialog);
    EXPECT_EQ(iface->text(QAccessible::Name), "Sobre o N@vo's Lembrix");
    // Only the two ends of the text are pinned; what lies between them is left open apart from the
    // hidden panel's words.
    const QString description = iface->text(QAccessible::Description);
    EXPECT_TRUE(description.startsWith("N@vo's Lembrix Versão: 0.5 ")) << description.toStdString();
    EXPECT_TRUE(description.endsWith("Caso você encontre um bug neste programa, por favor, "
                                     "mande-me um e-mail."))
        << description.toStdString();
    // This test never shows the dialog, so none of its children count as visible on screen. The
    // panel must be left out for being hidden itself, while the other texts are still read.
    EXPECT_FALSE(description.contains("Contactando servidor")); // its panel is hidden
    EXPECT_EQ(nameOf(sobre.Edit2), "Para mais informacoes sobre este software, visite:");
    // Edit1 and Edit3 share one caption, so both are expected to read the same name.
    EXPECT_EQ(nameOf(sobre.Edit1), "Feito por:");
    EXPECT_EQ(nameOf(sobre.Edit3), "Feito por:");
    EXPECT_EQ(nameOf(sobre.LastVer), "Verificar versão");
    EXPECT_EQ(nameOf(sobre.OKButton), "OK");
}

} // namespace
} // namespace lembrix::testing
