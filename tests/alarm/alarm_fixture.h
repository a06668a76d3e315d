#pragma once
// The whole program on the manual clock, with the Alarm group's and the
// reminder dialog's controls at hand (found by their names) and the tray picture switches recorded.
#include "alarm/alarm_group.h"
#include "alarm/mensagem.h"
#include "support/program_fixture.h"
#include "tray/tray_mode.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <vector>

namespace lembrix::testing {

inline const QString kReminderTitle = "Você tem o seguinte compromisso:";

class AlarmTest : public ProgramTest {
protected:
    // Starts the program on 5/3/2024 at the given time of day.
    void startAt(const QTime& time) {
        start(QDateTime(kToday, time));
        alarm().setTrayImage = [this](int image) { trayImages.push_back(image); };
    }
    // Ticks every timer on the way to that moment of today (or of the day given).
    void tickTo(const QTime& time, const QDate& day = kToday) {
        tick(fake->clock.now().msecsTo(QDateTime(day, time)));
    }
    // From 14:29:58 the person types in `elsewhere`, which has the keyboard,
    // when the 14:30 reminder comes up.
    void dueWhileTypingIn(QLineEdit& elsewhere) {
        startAt(QTime(14, 29, 58));
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        tickTo(QTime(14, 30));
        ASSERT_TRUE(dialogShown());
    }
    // Moves the clock without any tick, as a suspend does.
    void suspendUntil(const QTime& time) {
        fake->scheduler.skip(fake->clock.now().msecsTo(QDateTime(kToday, time)));
    }

    // Ends the running program and starts over on an empty table, with the
    // pictures and beeps counted afresh.
    void restartOnEmptyTable(bool withTable = true) {
        ProgramTest::restartOnEmptyTable(withTable);
        trayImages.clear();
        fake->beeper.beeps = 0;
    }

    alarm::AlarmGroup& alarm() { return *principal().alarmGroup; }
    alarm::TMensagem& mensagem() { return program->Mensagem(); }
    bool panelShown() { return !find<QWidget>("PanelAlarm")->isHidden(); }
    QString nextPop() { return find<QAction>("NextPop")->text(); }
    QString nextHora() { return find<QLabel>("NextHora")->text(); }
    int beeps() const { return fake->beeper.beeps; }
    bool dialogShown() { return mensagem().isVisible(); }

    static inline const QDate kToday = QDate(2024, 3, 5);
    std::vector<int> trayImages;
};

} // namespace lembrix::testing
