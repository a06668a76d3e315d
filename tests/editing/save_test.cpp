#include "support/panel_fixture.h"

namespace lembrix::testing {
namespace {

class Save : public PanelTest {
protected:
    // New, the keys typed from the date field's day part, 09:00 "Typed", Save.
    void saveTyped(const char* keys) {
        click("ToolButton4");
        dataPic()->setFocus(Qt::MouseFocusReason);
        dataPic()->setCurrentSection(QDateTimeEdit::DaySection);
        dataPic()->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(dataPic(), keys);
        typeTime("09:00");
        typeDescription("Typed");
        click("PostBut");
    }
};

TEST_F(Save, StoresTheTextsAndMovesTheCalendarToTheSavedDay) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    startAt(QDate(2024, 1, 20));
    addThroughPanel(QDate(2024, 3, 5), "0905", "Reunião");

    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(stored(), QStringList({"5/3/2024 05/03/2024 09:05 Reunião",
                                     "5/3/2024 05/03/2024 14:30 Dentista"}));
    EXPECT_EQ(calendar()->date(), QDate(2024, 3, 5));
    EXPECT_EQ(selectedDay(), QDate(2024, 3, 5));
    EXPECT_EQ(label("MesAno"), "março de 2024");
    EXPECT_EQ(label("DiaEscolhido"), "Compromissos para o dia 5 de março de 2024, terça-feira:");
    EXPECT_EQ(dataPic()->date(), QDate(2024, 3, 5));
    EXPECT_EQ(gridRows(), QStringList({"09:05 Reunião", "14:30 Dentista"}));
    EXPECT_EQ(table().currentRow(), 0);
    EXPECT_FALSE(panel1()->isEnabled());
    EXPECT_EQ(table().state(), db::Cursor::State::Browsing);
    // The post recalculated the next appointment.
    EXPECT_EQ(find<QLabel>("NextHora")->text(), "09:05");
}

TEST_F(Save, OnTheShownDayTheSavedAppointmentStaysCurrent) {
    for (const char* h : {"08:00", "12:00", "16:00"})
        addAppointment("5/3/2024", h, "x");
    startAt(QDate(2024, 3, 5));
    addThroughPanel(QDate(2024, 3, 5), "1000", "Novo");
    EXPECT_TRUE(boxes().empty());
    ASSERT_EQ(gridRows().size(), 4);
    // 10:00 sorts between 08:00 and 12:00, so the new row is at index 1; staying on the first row
    // or jumping to the last would fail here.
    EXPECT_EQ(table().currentRow(), 1);
    EXPECT_EQ(table().fieldText(store::field::Descricao), "Novo");
    EXPECT_EQ(horaEdit()->maskedText(), "10:00");
}

TEST_F(Save, LandsOnTheSameDayOfAnotherYear) {
    // Day and month equal those of the saved date, so only the year tells the two days apart.
    startAt(QDate(2024, 6, 15));
    addThroughPanel(QDate(2025, 6, 15), "0800", "Aniversário");
    EXPECT_EQ(calendar()->date(), QDate(2025, 6, 15));
    EXPECT_EQ(label("MesAno"), "junho de 2025");
    EXPECT_EQ(gridRows(), QStringList({"08:00 Aniversário"}));
}

// What the user types into the empty time field, and what Save makes of it.
TEST_F(Save, ReadsTheTypedTimeOrShowsMessageOne) {
    // Missing leading digits count as zero, so " 905" gives 09:05, but a missing minute digit is
    // refused, as in "125" and "9:5". "2400" and "1260" fill the field yet lie outside 23:59.
    struct Case {
        const char* keys;
        const char* stored; // nullptr: message 1, nothing stored
    } cases[] = {
        {"0905", "09:05"}, {"9:05", "09:05"}, {" 905", "09:05"}, {"2359", "23:59"},
        {"0000", "00:00"}, {"", nullptr},     {"2400", nullptr}, {"1260", nullptr},
        {"125", nullptr},  {"12", nullptr},   {"9:5", nullptr},
    };
    // The panel is started once for all the cases, so each must leave an empty table and no insert
    // open.
    startAt(QDate(2024, 3, 5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        fake->dialogs.boxes.clear();
        click("ToolButton4");
        typeDescription("teste");
        typeTime(c.keys); // the toolbar takes no focus: Save checks the time itself
        click("PostBut");
        if (c.stored) {
            EXPECT_TRUE(boxes().empty());
            EXPECT_EQ(stored(),
                      QStringList({QString("5/3/2024 05/03/2024 %1 teste").arg(c.stored)}));
            // The first three cases all give 09:05; a row left behind would make the next save a
            // duplicate.
            click("ToolButton5"); // delete it again for the next case
        } else {
            EXPECT_EQ(errorTexts(), std::vector<QString>{kBadTime});
            EXPECT_TRUE(panel1()->isEnabled());
            EXPECT_EQ(table().state(), db::Cursor::State::Inserting);
            EXPECT_EQ(descEdit()->text(), "teste");
            click("ToolButton1"); // cancel
        }
        EXPECT_TRUE(stored().isEmpty());
    }
}

TEST_F(Save, DuplicateTimeShowsMessageTwoThenAnotherMinuteSaves) {
    addAppointment("5/3/2024", "10:00", "Primeiro");
    startAt(QDate(2024, 1, 20));
    addThroughPanel(QDate(2024, 3, 5), "1000", "Segundo");

    EXPECT_EQ(errorTexts(), std::vector<QString>{kDuplicate});
    EXPECT_TRUE(panel1()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), horaEdit());
    EXPECT_EQ(table().state(), db::Cursor::State::Inserting);
    EXPECT_EQ(stored(), QStringList({"5/3/2024 05/03/2024 10:00 Primeiro"}));
    // The selected day took the saved text; the calendar did not move.
    EXPECT_EQ(selectedDay(), QDate(2024, 3, 5));
    EXPECT_EQ(calendar()->date(), QDate(2024, 1, 20));
    EXPECT_EQ(label("MesAno"), "janeiro de 2024");

    typeTime("1001");
    click("PostBut");
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(stored(), QStringList({"5/3/2024 05/03/2024 10:00 Primeiro",
                                     "5/3/2024 05/03/2024 10:01 Segundo"}));
    EXPECT_EQ(calendar()->date(), QDate(2024, 3, 5));
    EXPECT_EQ(gridRows(), QStringList({"10:00 Primeiro", "10:01 Segundo"}));
}

TEST_F(Save, WhileBrowsingGivesMessageThreeOrOneForAnEmptyTime) {
    addAppointment("5/3/2024", "10:00", "Consulta");
    startAt(QDate(2024, 3, 5));
    EXPECT_EQ(horaEdit()->maskedText(), "10:00");
    // Nothing is being edited, but the field holds a valid 10:00, so the complaint is about the
    // state and not the time.
    click("PostBut");
    EXPECT_EQ(errorTexts(), std::vector<QString>{kNotEditing});
    EXPECT_FALSE(panel1()->isEnabled());

    // Edit enables the panel again and the appointment can be changed.
    click("ToolButton3");
    EXPECT_TRUE(panel1()->isEnabled());
    typeDescription("Consulta médica");
    click("PostBut");
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(stored(), QStringList({"5/3/2024 05/03/2024 10:00 Consulta médica"}));

    fake->dialogs.boxes.clear();
    clickDay(6); // no appointments: the time field is empty
    EXPECT_EQ(horaEdit()->maskedText(), "  :  ");
    // The table is still not being edited, yet the message is about the time: the time check comes
    // before the check for an open edit.
    click("PostBut");
    EXPECT_EQ(errorTexts(), std::vector<QString>{kBadTime});
}

TEST_F(Save, EditChangesTimeAndDescriptionOfTheCurrentRow) {
    addAppointment("5/3/2024", "08:00", "Café");
    addAppointment("5/3/2024", "10:00", "Consulta");
    startAt(QDate(2024, 3, 5));
    clickRow(1);
    click("ToolButton3");
    EXPECT_EQ(grid()->model()->headerData(1, Qt::Vertical).toString(), "I");
    // 11:30 still sorts after 08:00, so the edited appointment keeps row 1.
    typeTime("1130");
    typeDescription("Consulta adiada");
    click("PostBut");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(gridRows(), QStringList({"08:00 Café", "11:30 Consulta adiada"}));
    EXPECT_EQ(table().currentRow(), 1);
}

// A date typed into the date field while another month shows is the date
// stored, or it is refused with a message; never a third date.
TEST_F(Save, ATypedDateIsStoredAsTypedOrRefused) {
    const struct {
        const char* keys;
        const char* stored; // empty: refused
    } cases[] = {
        {"31/12/2026", "31/12/2026 31/12/2026 09:00 Typed"},
        {"31122026", "31/12/2026 31/12/2026 09:00 Typed"},
        {"29/02/2028", "29/2/2028 29/02/2028 09:00 Typed"},
        {"05/03/2027", "5/3/2027 05/03/2027 09:00 Typed"},
        {"31/11/2026", ""},
        {"29/02/2027", ""},
        {"30/02/2028", ""}, // the field alone would take 3/2/2028
        {"9/12/2026", "9/12/2026 09/12/2026 09:00 Typed"},
        {"x5/03/2027", "5/3/2027 05/03/2027 09:00 Typed"},
        {"99/99/0000", ""}, // the field alone would read 09/09/9900
        {"xx99/99/0000", ""},
        {"31/13/2026", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        restartOnEmptyTable();
        startAt(QDate(2026, 11, 5)); // November: 30 days
        saveTyped(c.keys);
        if (*c.stored) {
            EXPECT_TRUE(errorTexts().empty()) << errorTexts()[0].toStdString();
            EXPECT_EQ(stored(), QStringList{c.stored});
        } else {
            ASSERT_EQ(errorTexts().size(), 1u);
            EXPECT_TRUE(errorTexts()[0].contains("não existe")) << errorTexts()[0].toStdString();
            // Left and saved again without typing: refused again, never what
            // the field made of it.
            // (Ctrl, as of Ctrl+S, reaches the field first.)
            descEdit()->setFocus(Qt::MouseFocusReason);
            dataPic()->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(dataPic(), Qt::Key_Control, Qt::ControlModifier);
            click("PostBut");
            EXPECT_EQ(errorTexts().size(), 2u);
            EXPECT_TRUE(stored().isEmpty());
            EXPECT_TRUE(panel1()->isEnabled());
            EXPECT_EQ(table().state(), db::Cursor::State::Inserting);
        }
    }
}

// Typed from another part of the field (Shift+Tab from the time comes back
// into its year), a whole date is the date stored all the same.
TEST_F(Save, AWholeDateTypedFromAnotherPartOfTheFieldIsStoredAsTyped) {
    for (const auto section : {QDateTimeEdit::MonthSection, QDateTimeEdit::YearSection}) {
        SCOPED_TRACE(section);
        restartOnEmptyTable();
        startAt(QDate(2026, 11, 5));
        click("ToolButton4");
        dataPic()->setFocus(Qt::MouseFocusReason);
        dataPic()->setCurrentSection(section);
        dataPic()->setSelectedSection(section);
        QTest::keyClicks(dataPic(), "08/01/2027");
        typeTime("09:00");
        typeDescription("Typed");
        click("PostBut");
        EXPECT_TRUE(errorTexts().empty()) << errorTexts()[0].toStdString();
        EXPECT_EQ(stored(), QStringList{"8/1/2027 08/01/2027 09:00 Typed"});
    }
}

// A day typed into the day part alone, which the month shown lacks, is
// refused naming the month; the field's own cut to the month's last day is
// never stored.
TEST_F(Save, ATypedDayTheMonthLacksIsRefusedNamingTheMonth) {
    const struct {
        QDate shown;
        const char* keys;
        const char* stored; // empty: refused with `month`
        const char* month;
    } cases[] = {
        {QDate(2026, 11, 5), "31", "", "novembro de 2026"},
        {QDate(2026, 4, 5), "31", "", "abril de 2026"},
        {QDate(2027, 2, 5), "29", "", "fevereiro de 2027"},
        {QDate(2028, 2, 5), "30", "", "fevereiro de 2028"},
        // No February has a day that begins with 3: never 3/1 with the month's digit.
        {QDate(2027, 2, 5), "31", "", "fevereiro de 2027"},
        {QDate(2028, 2, 5), "31", "", "fevereiro de 2028"},
        {QDate(2028, 2, 5), "29", "29/2/2028 29/02/2028 09:00 Typed", ""},
        {QDate(2026, 11, 5), "30", "30/11/2026 30/11/2026 09:00 Typed", ""},
        // The month typed next has the day: it comes back.
        {QDate(2026, 11, 5), "3112", "31/12/2026 31/12/2026 09:00 Typed", ""},
        {QDate(2027, 2, 5), "30/3/2027", "30/3/2027 30/03/2027 09:00 Typed", ""},
        // A day of one digit, then the month: the month's digit stays the month's.
        {QDate(2027, 2, 5), "3/12/2027", "3/12/2027 03/12/2027 09:00 Typed", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys + (" in " + c.shown.toString("M/yyyy")).toStdString());
        restartOnEmptyTable();
        startAt(c.shown);
        saveTyped(c.keys);
        if (*c.stored) {
            EXPECT_TRUE(errorTexts().empty()) << errorTexts()[0].toStdString();
            EXPECT_EQ(stored(), QStringList{c.stored});
        } else {
            EXPECT_EQ(errorTexts(), std::vector<QString>{QString("O dia %1 não existe em %2. Por "
                                                                 "favor, digite uma data que "
                                                                 "exista.")
                                                             .arg(c.keys, c.month)});
            EXPECT_TRUE(stored().isEmpty()) << stored().join(",").toStdString();
            EXPECT_EQ(table().state(), db::Cursor::State::Inserting);
        }
    }
}

// A Save on a day and time gone by stores the appointment and says, naming
// the day, that no reminder will come; the present minute and later do not.
TEST_F(Save, APastMomentIsStoredAndTheStatusBarSaysNoReminderWillCome) {
    const struct {
        QDate day;
        const char* time;
        const char* note; // empty: none
    } cases[] = {
        {QDate(2024, 3, 4), "2359",
         "Gravado para 4 de março de 2024 às 23:59, que já passou: não haverá aviso para este "
         "compromisso."},
        {QDate(2024, 3, 5), "0759",
         "Gravado para 5 de março de 2024 às 07:59, que já passou: não haverá aviso para este "
         "compromisso."},
        {QDate(2023, 12, 16), "0930",
         "Gravado para 16 de dezembro de 2023 às 09:30, que já passou: não haverá aviso para este "
         "compromisso."},
        {QDate(2024, 3, 5), "0800", ""}, // the clock reads 08:00:00: its second is now
        {QDate(2024, 3, 5), "0801", ""},
        {QDate(2025, 1, 1), "0000", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.toString("d/M/yyyy").toStdString() + " " + c.time);
        restartOnEmptyTable();
        startAt(QDate(2024, 3, 5)); // 08:00
        addThroughPanel(c.day, c.time, "Passado");
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(stored().size(), 1);
        EXPECT_EQ(calendar()->date(), c.day);
        if (*c.note)
            EXPECT_EQ(status(), c.note);
        else
            EXPECT_FALSE(status().contains("passou")) << status().toStdString();
    }
}

} // namespace
} // namespace lembrix::testing
