/*
 * Lets a test start the program at 08:00 on a chosen day, act on its main window with simulated
 * mouse and keyboard events, and compare the outcome. Input goes to child widgets looked up by
 * object name, so a start has to come before it. Results can be read at three levels: what the
 * widgets show, which message boxes came up, and what the table file holds.
 */
#pragma once
// The main window driven through the Add/Edit panel as a user would: toolbar
// clicks, typing into the fields, and the table file read back afterwards.
#include "support/program_fixture.h"

#include "editing/edit_panel.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/month_calendar.h"
#include "platform/ui/time_mask_edit.h"
#include "store/compromisso_table.h"
#include "support/qstring_print.h"
#include "support/records.h"

#include <QDateEdit>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace lembrix::testing {

// Adjacent pieces join with nothing between them, so the blank that ends a piece is part of the
// message.
inline const QString kBadTime = "Este não é um formato de hora correto. Por favor, digite no "
                                "formato de 24 horas (ex: 14:56).";
inline const QString kDuplicate =
    "Esta versão não suporta dois compromissos em um mesmo horário. Por favor, tente um outro "
    "horário. (Por exemplo, ao invés de 10:00, digite 10:01.)";
inline const QString kNotEditing = R"(O programa não está no modo de edição. Clique no botão )"
                                   R"("Editar" para alterar este registro.)";
inline const QString kGenericError =
    "Ocorreu um erro. (Breve tentarei especificar melhor esta mensagem)";

class PanelTest : public ProgramTest {
protected:
    void startAt(const QDate& day) {
        start(QDateTime(day, QTime(8, 0)));
        // A widget gains keyboard focus only while its window is active, so typeTime() and
        // typeDescription() depend on this wait.
        principal().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&principal()));
    }
    // Café at 08:00, Consulta at 10:00 and Academia at 16:00 on 5/3/2024, shown.
    void threeAppointments() {
        // Written before the start, so the program finds all three records when it opens; its
        // clock then stands at the minute of the first.
        addAppointment("5/3/2024", "08:00", "Café");
        addAppointment("5/3/2024", "10:00", "Consulta");
        addAppointment("5/3/2024", "16:00", "Academia");
        startAt(QDate(2024, 3, 5));
    }

    editing::EditPanel& panel() { return *principal().editPanel; }
    // The program's own cursor: moving it changes what the window works on. stored() reads without
    // touching it.
    db::Cursor& table() { return principal().agenda.dayCursor(); }
    void click(const char* button) { QTest::mouseClick(find<QToolButton>(button), Qt::LeftButton); }
    platform::TimeMaskEdit* horaEdit() { return find<platform::TimeMaskEdit>("HoraEdit"); }
    QLineEdit* descEdit() { return find<QLineEdit>("DescEdit"); }
    QDateEdit* dataPic() { return find<QDateEdit>("DataPic"); }
    QWidget* panel1() { return find<QWidget>("Panel1"); }
    platform::DBGrid* grid() { return find<platform::DBGrid>("DBGrid1"); }
    platform::MonthCalendar* calendar() { return find<platform::MonthCalendar>("Calendar1"); }
    // findChild() gives null for an unknown name, and the result is used at once, so the label
    // must exist.
    QString label(const char* name) { return find<QLabel>(name)->text(); }
    QString status() { return find<QStatusBar>("Status")->currentMessage(); }

    // Replaces the time field's text by typing, as the user would after a click into it.
    void typeTime(const QString& keys) {
        horaEdit()->setFocus(Qt::MouseFocusReason);
        horaEdit()->setCursorPosition(0);
        // One Delete for each character of a time such as 14:56.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(horaEdit(), Qt::Key_Delete);
        horaEdit()->setCursorPosition(0);
        QTest::keyClicks(horaEdit(), keys);
    }
    void typeDescription(const QString& text) {
        descEdit()->setFocus(Qt::MouseFocusReason);
        // The first key replaces the selected text. An empty text sends no key, so the old
        // description stays.
        descEdit()->selectAll();
        // One key press per character, accented ones included.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, descEdit(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
    // New, a date, a time and a description, then Save.
    void addThroughPanel(const QDate& day, const QString& time, const QString& description) {
        click("ToolButton4");
        dataPic()->setDate(day);
        typeTime(time);
        typeDescription(description);
        // The outcome is not checked here; a refusal has to be looked for in errorTexts() or
        // stored().
        click("PostBut");
    }
    void clickDay(int day) {
        QTest::mouseClick(calendar(), Qt::LeftButton, {},
                          calendar()->cellRect(calendar()->cellOfDay(day)).center());
    }
    void clickRow(int row) {
        // visualRect() answers in viewport coordinates, hence the click on the viewport. It does
        // not scroll, so the row must be in view.
        const QRect r = grid()->visualRect(grid()->model()->index(row, 1));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, r.center());
    }
    QStringList gridRows() {
        QStringList rows;
        // Taken from the model, so rows scrolled out of sight count too.
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            rows << grid()->model()->index(r, 0).data().toString() + " " +
                        grid()->model()->index(r, 1).data().toString();
        return rows;
    }
    // Every stored record as "Data DataKey Hora Descricao", read through a cursor
    // of its own, in key order.
    QStringList stored() {
        db::Cursor c(store::compromissoTable(), fake->services.formats);
        c.setDirectory(tableDir.path());
        c.open();
        return test::listRecords(c, {store::field::Data, store::field::DataKey, store::field::Hora,
                                     store::field::Descricao});
    }
    // A box of another kind gets the prefix "plain: ", so the right words in the wrong kind of box
    // do not compare equal to the bare message.
    std::vector<QString> errorTexts() const {
        std::vector<QString> texts;
        for (const auto& b : boxes())
            texts.push_back(b.kind == RecordingDialogs::Box::Error ? b.text : "plain: " + b.text);
        return texts;
    }
};

} // namespace lembrix::testing
