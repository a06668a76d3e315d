// The main window from the keyboard alone: every toolbar action has a key,
// named in its tool tip, that works wherever the focus is and clashes with
// none of the keys the fields use; PageUp/PageDown step the month, one month a
// press however fast; F6 and Shift+F6 go round the calendar, the grid, the
// alarm switch and the panel; Tab leaves the date field, whose drop-down
// opens with F4 and Alt+Down with its keys ready.
#include "support/panel_fixture.h"

#include "about/sobre.h"
#include "alarm/alarm_group.h"
#include "app/program.h"
#include "platform/ui/data_controls.h"
#include "tray/tray_mode.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace lembrix::testing {
namespace {

class Keyboard : public PanelTest {
protected:
    // A key pressed where the focus is, or on the window when nothing has it.
    void press(QKeyCombination key) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : &principal(), key.key(), key.keyboardModifiers());
        // A button's key presses it for a moment and clicks it on release.
        for (QToolButton* b : principal().findChildren<QToolButton*>())
            for (int i = 0; i < 100 && b->isDown(); ++i)
                QTest::qWait(10);
    }
    QString calendarDate() { return calendar()->date().toString("d/M/yyyy"); }
};

TEST_F(Keyboard, ToolbarButtonsTakeNoFocusAndNameTheirKeysInTheirToolTips) {
    startAt(QDate(2024, 3, 5));
    const struct {
        const char* button;
        QKeySequence key;
        QString toolTip;
    } cases[] = {
        {"ToolButton4", QKeySequence(Qt::CTRL | Qt::Key_N), "Novo (Ctrl+N)"},
        {"ToolButton3", QKeySequence(Qt::CTRL | Qt::Key_E), "Editar (Ctrl+E)"},
        {"ToolButton1", QKeySequence(Qt::CTRL | Qt::Key_D), "Cancelar (Ctrl+D)"},
        {"PostBut", QKeySequence(Qt::CTRL | Qt::Key_S), "Gravar (Ctrl+S)"},
        {"ToolButton5", QKeySequence(Qt::CTRL | Qt::Key_Delete), "Excluir (Ctrl+Del)"},
        {"ONOFF", QKeySequence(Qt::CTRL | Qt::Key_L), "Desligar (Ctrl+L)"},
        {"ToolButton6", QKeySequence(Qt::Key_F5), "Atualizar (F5)"},
        {"ToolButton8", QKeySequence(Qt::CTRL | Qt::Key_H),
         "Esconder (Ctrl+H; opções: Ctrl+Shift+H)"},
        {"ToolButton7", QKeySequence(Qt::SHIFT | Qt::Key_F1), "Sobre (Shift+F1)"},
        // The month arrows show no tool tip, as before.
        {"SpeedButton1", QKeySequence(Qt::Key_PageUp), ""},
        {"SpeedButton2", QKeySequence(Qt::Key_PageDown), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = find<QToolButton>(c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->shortcut(), c.key);
        EXPECT_EQ(button->toolTip(), c.toolTip);
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(Keyboard, AddSaveAndDeleteWithKeysAlone) {
    addAppointment("6/3/2024", "08:00", "Café");
    startAt(QDate(2024, 3, 5));
    EXPECT_EQ(QApplication::focusWidget(), calendar()); // the keyboard has a place to start

    press(Qt::CTRL | Qt::Key_N);
    EXPECT_EQ(table().state(), db::Cursor::State::Inserting);
    ASSERT_EQ(QApplication::focusWidget(), dataPic());
    press(Qt::Key_Up);  // the day of the date field: 6/3/2024
    press(Qt::Key_Tab); // from the day, straight to the time
    ASSERT_EQ(QApplication::focusWidget(), horaEdit())
        << QApplication::focusWidget()->objectName().toStdString() << " "
        << QApplication::focusWidget()->metaObject()->className();
    QTest::keyClicks(horaEdit(), "0915");
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), descEdit());
    QTest::keyClicks(descEdit(), "Consulta");
    press(Qt::CTRL | Qt::Key_S); // from inside the description
    EXPECT_TRUE(boxes().empty()) << errorTexts().front().toStdString();
    EXPECT_EQ(stored(), QStringList({"6/3/2024 06/03/2024 08:00 Café",
                                     "6/3/2024 06/03/2024 09:15 Consulta"}));
    EXPECT_EQ(calendarDate(), "6/3/2024");
    // The disabled panel lets the focus go; the calendar takes it back.
    EXPECT_EQ(QApplication::focusWidget(), calendar());

    press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), grid());
    press(Qt::CTRL | Qt::Key_Delete); // the current row: the day's first
    EXPECT_EQ(stored(), QStringList({"6/3/2024 06/03/2024 09:15 Consulta"}));
    press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), find<QToolButton>("ONOFF"));
    press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), calendar());
}

TEST_F(Keyboard, DeleteKeysInTheFieldsEditTheTextAndNeverTheTable) {
    addAppointment("5/3/2024", "09:00", "Dentista");
    startAt(QDate(2024, 3, 5));
    press(Qt::CTRL | Qt::Key_E);
    ASSERT_EQ(table().state(), db::Cursor::State::Editing);
    descEdit()->setFocus(Qt::TabFocusReason);
    descEdit()->setCursorPosition(0);
    press(Qt::Key_Delete);
    EXPECT_EQ(descEdit()->text(), "entista");
    descEdit()->setText("Dentista amanhã");
    descEdit()->setCursorPosition(0);
    press(Qt::CTRL | Qt::Key_Delete);
    EXPECT_EQ(descEdit()->text().trimmed(), "amanhã");
    horaEdit()->setFocus(Qt::TabFocusReason);
    press(Qt::CTRL | Qt::Key_Delete);
    EXPECT_EQ(table().state(), db::Cursor::State::Editing);
    EXPECT_EQ(stored(), QStringList({"5/3/2024 05/03/2024 09:00 Dentista"}));

    // Cancel from inside a field drops the typing.
    descEdit()->setFocus(Qt::TabFocusReason);
    press(Qt::CTRL | Qt::Key_D);
    EXPECT_EQ(table().state(), db::Cursor::State::Browsing);
    EXPECT_FALSE(panel1()->isEnabled());
    EXPECT_EQ(stored(), QStringList({"5/3/2024 05/03/2024 09:00 Dentista"}));
    EXPECT_EQ(descEdit()->text(), "Dentista");
}

TEST_F(Keyboard, PageKeysStepTheMonthLikeTheArrowsButNotInsideTheDateField) {
    startAt(QDate(2024, 3, 31));
    const struct {
        Qt::Key key;
        const char* expected;
    } steps[] = {{Qt::Key_PageUp, "29/2/2024"},
                 {Qt::Key_PageUp, "29/1/2024"},
                 {Qt::Key_PageDown, "29/2/2024"},
                 {Qt::Key_PageDown, "29/3/2024"}};
    for (const auto& s : steps) {
        press(s.key);
        EXPECT_EQ(calendarDate(), s.expected);
    }
    press(Qt::CTRL | Qt::Key_T); // back to today, as a click on the date label
    EXPECT_EQ(calendarDate(), "31/3/2024");

    press(Qt::CTRL | Qt::Key_N);
    ASSERT_EQ(QApplication::focusWidget(), dataPic());
    press(Qt::Key_PageUp);
    descEdit()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_PageDown);
    EXPECT_EQ(calendarDate(), "31/3/2024");
    EXPECT_EQ(table().state(), db::Cursor::State::Inserting);
}

TEST_F(Keyboard, AlarmRefreshHideAndAboutHaveTheirKeys) {
    startAt(QDate(2024, 3, 5));
    QToolButton* onoff = find<QToolButton>("ONOFF");
    press(Qt::CTRL | Qt::Key_L);
    EXPECT_FALSE(onoff->isChecked());
    EXPECT_EQ(onoff->toolTip(), "Ligar (Ctrl+L)");
    press(Qt::CTRL | Qt::Key_L);
    EXPECT_TRUE(onoff->isChecked());

    addAppointment("5/3/2024", "11:00", "Reunião");
    EXPECT_TRUE(find<QLabel>("NextHora")->text().isEmpty());
    press(Qt::Key_F5);
    EXPECT_EQ(find<QLabel>("NextHora")->text(), "11:00");

    press(Qt::CTRL | Qt::SHIFT | Qt::Key_H); // the hide button's right-click menu
    QMenu* options = find<QMenu>("TrayPop2");
    EXPECT_TRUE(options->isVisible());
    options->close();

    // The about dialog is modal: a timer closes it once it is up.
    bool aboutShown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (program->Sobre().isVisible()) {
            aboutShown = true;
            program->Sobre().OKButton->click();
        }
    });
    closer.start(10);
    press(Qt::SHIFT | Qt::Key_F1);
    closer.stop();
    EXPECT_TRUE(aboutShown);
    QApplication::setActiveWindow(&principal());

    press(Qt::CTRL | Qt::Key_H);
    EXPECT_FALSE(principal().isVisible());
}

TEST_F(Keyboard, F6AndShiftF6GoRoundThePanesAndThePanelWhileItIsOpen) {
    addAppointment("5/3/2024", "09:00", "Dentista");
    startAt(QDate(2024, 3, 5));
    QWidget* onoff = find<QToolButton>("ONOFF");
    const auto focusName = [] {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString("(nothing)");
    };
    const struct {
        const char* when;
        QKeyCombination key;
        const char* expected;
    } steps[] = {
        {"browsing", Qt::Key_F6, "DBGrid1"},
        {"browsing", Qt::Key_F6, "ONOFF"},
        {"browsing", Qt::Key_F6, "Calendar1"}, // the closed panel is left out
        {"browsing", Qt::SHIFT | Qt::Key_F6, "ONOFF"},
        {"browsing", Qt::SHIFT | Qt::Key_F6, "DBGrid1"},
        {"browsing", Qt::SHIFT | Qt::Key_F6, "Calendar1"},
    };
    ASSERT_EQ(focusName(), "Calendar1");
    for (const auto& s : steps) {
        press(s.key);
        EXPECT_EQ(focusName(), s.expected) << s.when;
    }

    press(Qt::CTRL | Qt::Key_E); // editing: the panel joins, at its first field
    ASSERT_EQ(focusName(), "HoraEdit");
    for (const char* expected : {"Calendar1", "DBGrid1", "ONOFF", "DataPic", "Calendar1"}) {
        press(Qt::Key_F6);
        EXPECT_EQ(focusName(), expected) << "editing";
    }
    press(Qt::SHIFT | Qt::Key_F6);
    EXPECT_EQ(focusName(), "DataPic");
    // From any field of the panel the next pane is the calendar.
    descEdit()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_F6);
    EXPECT_EQ(focusName(), "Calendar1");
    EXPECT_EQ(table().state(), db::Cursor::State::Editing); // moving the focus saves nothing
    // The tab stops stay as they were: the switch is reached by F6 alone.
    EXPECT_EQ(onoff->focusPolicy(), Qt::NoFocus);
}

TEST_F(Keyboard, SpaceTogglesTheFocusedAlarmSwitch) {
    startAt(QDate(2024, 3, 5));
    QToolButton* onoff = find<QToolButton>("ONOFF");
    ASSERT_TRUE(onoff->isChecked());
    press(Qt::Key_Space); // on the calendar it does nothing to the alarm
    EXPECT_TRUE(onoff->isChecked());
    press(Qt::Key_F6);
    press(Qt::Key_F6);
    ASSERT_EQ(QApplication::focusWidget(), onoff);
    press(Qt::Key_Space);
    EXPECT_FALSE(onoff->isChecked());
    EXPECT_EQ(onoff->toolTip(), "Ligar (Ctrl+L)"); // the click handler ran
    press(Qt::Key_Space);
    EXPECT_TRUE(onoff->isChecked());
}

// The drop-down opened from the keyboard takes the keys at once: they reach
// it as the display delivers them, to the window, not to a chosen widget.
TEST_F(Keyboard, F4AndAltDownOpenTheDropDownWithItsKeysReady) {
    startAt(QDate(2024, 3, 5));
    press(Qt::CTRL | Qt::Key_N);
    ASSERT_EQ(QApplication::focusWidget(), dataPic());
    const auto windowKey = [this](Qt::Key key) {
        QTest::keyClick(principal().windowHandle(), key);
    };
    const struct {
        QKeyCombination open;
        std::vector<Qt::Key> keys;
        QDate date;
    } cases[] = {
        {Qt::Key_F4, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Return}, QDate(2024, 3, 7)},
        {Qt::ALT | Qt::Key_Down, {Qt::Key_Down, Qt::Key_Return}, QDate(2024, 3, 14)},
        {Qt::Key_F4, {Qt::Key_Left, Qt::Key_Escape}, QDate(2024, 3, 14)}, // closed, no day taken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.open).toString().toStdString());
        const QDate before = dataPic()->date();
        press(c.open);
        QWidget* dropDown = dataPic()->calendarWidget()->window();
        ASSERT_TRUE(dropDown->isVisible());
        EXPECT_EQ(dataPic()->date(), before); // opening changes no day
        for (Qt::Key key : c.keys) {
            windowKey(key);
        }
        EXPECT_FALSE(dropDown->isVisible());
        EXPECT_EQ(dataPic()->date(), c.date);
        QApplication::setActiveWindow(&principal());
        EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == dataPic(); }));
    }
    press(Qt::Key_Down); // Down alone still steps the day, as before
    EXPECT_EQ(dataPic()->date(), QDate(2024, 3, 13));
}

// Tab and Shift+Tab leave the date field as any field; its day, month and
// year are reached with Left/Right and by typing the separator.
TEST_F(Keyboard, TheDateFieldIsLeftByTabAndItsPartsReachedByArrowsAndSeparators) {
    startAt(QDate(2026, 12, 14));
    press(Qt::CTRL | Qt::Key_N);
    ASSERT_EQ(QApplication::focusWidget(), dataPic());
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), horaEdit());
    press(Qt::SHIFT | Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dataPic());
    press(Qt::SHIFT | Qt::Key_Tab); // round the panel's three fields
    EXPECT_EQ(QApplication::focusWidget(), descEdit());
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dataPic());

    dataPic()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(dataPic()->currentSection(), QDateTimeEdit::DaySection);
    const auto rightTo = [this](QDateTimeEdit::Section section) {
        for (int i = 0; i < 4 && dataPic()->currentSection() != section; ++i)
            press(Qt::Key_Right);
        return dataPic()->currentSection() == section;
    };
    ASSERT_TRUE(rightTo(QDateTimeEdit::MonthSection));
    press(Qt::Key_Down);
    EXPECT_EQ(dataPic()->date(), QDate(2026, 11, 14));
    ASSERT_TRUE(rightTo(QDateTimeEdit::YearSection));
    press(Qt::Key_Up);
    EXPECT_EQ(dataPic()->date(), QDate(2027, 11, 14));
    for (int i = 0; i < 10 && dataPic()->currentSection() != QDateTimeEdit::DaySection; ++i)
        press(Qt::Key_Left);
    EXPECT_EQ(dataPic()->currentSection(), QDateTimeEdit::DaySection);

    press(Qt::SHIFT | Qt::Key_Tab);
    press(Qt::Key_Tab); // back in, the day selected
    ASSERT_EQ(QApplication::focusWidget(), dataPic());
    QTest::keyClicks(dataPic(), "9/1/2028"); // a separator moves on to the next part
    EXPECT_EQ(dataPic()->date(), QDate(2028, 1, 9));
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), horaEdit());
}

// Every press of PageUp/PageDown is one month, however fast they come; and a
// key held down steps on at the keyboard's repeat.
TEST_F(Keyboard, EveryPageKeyPressIsOneMonth) {
    startAt(QDate(2024, 3, 15));
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(&principal(), Qt::Key_PageDown);
    EXPECT_EQ(calendarDate(), "15/1/2025");
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&principal(), Qt::Key_PageUp);
    EXPECT_EQ(calendarDate(), "15/10/2024");
    QTest::simulateEvent(calendar(), true, Qt::Key_PageDown, Qt::NoModifier, QString(), false);
    for (int i = 0; i < 2; ++i)
        QTest::simulateEvent(calendar(), true, Qt::Key_PageDown, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(calendar(), false, Qt::Key_PageDown, Qt::NoModifier, QString(), false);
    EXPECT_EQ(calendarDate(), "15/1/2025");
}

TEST_F(Keyboard, TheFocusShowsOnTheCalendarAndOnTheSwitch) {
    startAt(QDate(2024, 3, 5));
    for (QWidget* pane :
         {static_cast<QWidget*>(calendar()), static_cast<QWidget*>(find<QToolButton>("ONOFF"))}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        pane->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pane->hasFocus());
        const QImage focused = pane->grab().toImage();
        grid()->setFocus(Qt::TabFocusReason);
        const QImage unfocused = pane->grab().toImage();
        EXPECT_NE(focused, unfocused);
    }
}

} // namespace
} // namespace lembrix::testing
