// Reminders that fell due while the program was not running come at the next
// start: one reminder that lists them oldest first, one beep, one
// notification; never again once shown, at most a week back, and nothing on a
// first start or after the clock was set back.
#include "alarm/watch_file.h"
#include "alarm_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lembrix::testing {
namespace {

const QString kMissedTitle = "Enquanto o Lembrix estava fechado, você tinha:";

class MissedAtStart : public AlarmTest {
protected:
    QString stateDir() const { return fake->services.stateDirectory; }
    alarm::WatchFile watchFile() const {
        return alarm::WatchFile(stateDir(), QDir(tableDir.path()).filePath("lembrix.db"));
    }
    // The program ran (and watched) until `time` of `day`, and was closed.
    void ranUntil(const QTime& time, const QDate& day = kToday) {
        start(QDateTime(day, time));
        tick();
        program.reset();
    }
    // Starts at `time` and lets the first tick come.
    void startAndTick(const QTime& time, const QDate& day = kToday) {
        fake->beeper.beeps = 0;
        fake->notifier.notices.clear();
        start(QDateTime(day, time));
        alarm().setTrayImage = [this](int image) { trayImages.push_back(image); };
        tick();
    }
};

TEST_F(MissedAtStart, WhatFellDueWhileClosedComesInOneReminderOnce) {
    addAppointment("5/3/2024", "9:00", "Antes de abrir");
    ranUntil(QTime(14, 20));
    // Stored while the program was closed, as a sync would.
    addAppointment("5/3/2024", "14:32", "Ligar para o banco");
    addAppointment("5/3/2024", "14:30", "Buscar filho na escola");
    addAppointment("5/3/2024", "16:00", "Reunião");
    startAndTick(QTime(14, 35, 10));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().Titulo->text(), kMissedTitle);
    EXPECT_EQ(mensagem().msgtext->text(), "Dia 5/3/2024 às 14:30 - Buscar filho na escola\n"
                                          "Dia 5/3/2024 às 14:32 - Ligar para o banco");
    EXPECT_EQ(beeps(), 1);
    ASSERT_EQ(fake->notifier.notices.size(), 1u);
    EXPECT_EQ(fake->notifier.notices[0].summary, kMissedTitle);
    EXPECT_EQ(fake->notifier.notices[0].body, mensagem().msgtext->text());
    EXPECT_EQ(fake->notifier.notices[0].urgency, platform::Notifier::Urgency::Critical);
    EXPECT_EQ(trayImages, std::vector<int>{1});
    EXPECT_LE(mensagem().Titulo->geometry().right(), mensagem().width());
    // The list fits: the buttons sit below its last line, inside the dialog.
    EXPECT_GT(mensagem().OK->y(), mensagem().msgtext->geometry().bottom());
    EXPECT_LE(mensagem().OK->geometry().bottom(), mensagem().height());
    // The next appointment is the one still to come.
    EXPECT_EQ(nextPop(), "Dia 5/3/2024 às 16:00");
    tick(5000);
    EXPECT_EQ(beeps(), 1);
    mensagem().OK->click();
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(fake->notifier.shown);
    EXPECT_EQ(mensagem().height(), 125);

    // Closed and started again: nothing.
    program.reset();
    startAndTick(QTime(14, 36));
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(beeps(), 0);
    EXPECT_TRUE(fake->notifier.notices.empty());
}

// The appointment of the minute the program starts in is still to come: it
// rings in its second as ever, after the list of those before it.
TEST_F(MissedAtStart, TheAppointmentOfTheStartMinuteRingsAsEver) {
    ranUntil(QTime(14, 20));
    addAppointment("5/3/2024", "14:30", "Perdido");
    addAppointment("5/3/2024", "14:35", "Agora");
    startAndTick(QTime(14, 35, 10));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().Titulo->text(), kMissedTitle);
    EXPECT_EQ(mensagem().msgtext->text(), "Dia 5/3/2024 às 14:30 - Perdido");
    mensagem().OK->click();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().msgtext->text(), "Agora");
    EXPECT_EQ(mensagem().Titulo->text(), kReminderTitle);
    EXPECT_EQ(mensagem().height(), 125);
}

// The list is due when the oldest it names was: at the first tick it comes
// before a reminder ahead due then (12:30's, at 11:30), which follows it.
TEST_F(MissedAtStart, TheListComesBeforeAReminderAheadDueAtTheFirstTick) {
    writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\nTray=0\nAntecedencia=60\n");
    ranUntil(QTime(9, 0));
    addAppointment("5/3/2024", "10:00", "Cedo");
    addAppointment("5/3/2024", "11:45", "Tarde");
    addAppointment("5/3/2024", "12:30", "Almoço");
    startAndTick(QTime(11, 50));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().Titulo->text(), kMissedTitle);
    EXPECT_EQ(mensagem().msgtext->text(), "Dia 5/3/2024 às 10:00 - Cedo\n"
                                          "Dia 5/3/2024 às 11:45 - Tarde");
    mensagem().OK->click();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().Titulo->text(), "Compromisso às 12:30 (daqui a 40 minutos):");
    EXPECT_EQ(mensagem().msgtext->text(), "Almoço");
}

// The list has the one snooze as any reminder: back whole six minutes later.
TEST_F(MissedAtStart, TheListSnoozesWhole) {
    ranUntil(QTime(14, 20));
    addAppointment("5/3/2024", "14:30", "Perdido");
    addAppointment("5/3/2024", "14:31", "Também");
    startAndTick(QTime(14, 35, 10));
    ASSERT_TRUE(dialogShown());
    const QString list = mensagem().msgtext->text();
    mensagem().SnoozeBut->click();
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(fake->notifier.shown);
    tickTo(QTime(14, 41, 12));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().Titulo->text(), kMissedTitle);
    EXPECT_EQ(mensagem().msgtext->text(), list);
    EXPECT_GT(mensagem().OK->y(), mensagem().msgtext->geometry().bottom());
    EXPECT_EQ(fake->notifier.notices.back().body, list);
    EXPECT_EQ(beeps(), 2);
}

TEST_F(MissedAtStart, NothingOnAFirstStartAClockSetBackOrWithTheAlarmOff) {
    struct Case {
        const char* name;
        std::optional<QTime> ranUntil; // none: no earlier run
        QByteArray settings;
    } cases[] = {
        {"first start", std::nullopt, ""},
        {"clock set back", QTime(15, 0), ""},
        {"alarm off", QTime(14, 0), "Alarm=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartOnEmptyTable();
        QDir(stateDir()).removeRecursively();
        writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\nTray=0\n" + c.settings);
        addAppointment("5/3/2024", "14:30", "Perdido");
        if (c.ranUntil)
            ranUntil(*c.ranUntil);
        startAndTick(QTime(14, 40));
        EXPECT_FALSE(dialogShown());
        EXPECT_EQ(beeps(), 0);
        // Passed unannounced: a later start with the alarm on brings nothing.
        writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\nTray=0\n");
        program.reset();
        startAndTick(QTime(14, 41));
        EXPECT_FALSE(dialogShown());
    }
}

// Away for longer than a week: only the last seven days, and no more than ten
// lines, then how many more.
TEST_F(MissedAtStart, AtMostAWeekBackAndTenLines) {
    ranUntil(QTime(10, 0), kToday.addDays(-8));
    addAppointment("26/2/2024", "11:00", "Oito dias atrás");
    addAppointment("27/2/2024", "15:00", "Sete dias menos um minuto");
    for (int i = 0; i < 12; ++i)
        addAppointment("4/3/2024", QString("08:%1").arg(i, 2, 10, QChar('0')),
                       QString("Tarefa %1").arg(i));
    startAndTick(QTime(14, 59, 30));
    ASSERT_TRUE(dialogShown());
    const QStringList lines = mensagem().msgtext->text().split('\n');
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], "Dia 27/2/2024 às 15:00 - Sete dias menos um minuto");
    EXPECT_EQ(lines[9], "Dia 4/3/2024 às 08:08 - Tarefa 8");
    EXPECT_EQ(lines[10], "e mais 3 compromissos");
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(fake->notifier.notices.size(), 1u);
    EXPECT_LE(mensagem().OK->geometry().bottom(), mensagem().height());
}

// The moment watched is kept apart from the settings and the table, one file
// per table, at least once a minute while the program runs; a state
// directory that cannot be written costs nothing but the look back.
TEST_F(MissedAtStart, TheWatchedMomentIsKeptPerTableOnceAMinute) {
    startAt(QTime(14, 20, 30));
    tickTo(QTime(14, 23, 0, 500));
    const auto kept = watchFile().read();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, alarm::wallClock(QDateTime(kToday, QTime(14, 23))));
    const QFileInfo file(watchFile().filePath());
    EXPECT_EQ(file.absolutePath(), QDir(stateDir()).filePath("lembrix"));
    EXPECT_FALSE(settingsBytes().contains("14:23"));
    EXPECT_EQ(QDir(tableDir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter("watch"),
              QStringList());

    QTemporaryDir other;
    const alarm::WatchFile otherTable(stateDir(), QDir(other.path()).filePath("lembrix.db"));
    EXPECT_NE(otherTable.filePath(), watchFile().filePath());
    EXPECT_FALSE(otherTable.read().has_value());

    program.reset(); // at close, the last second watched
    EXPECT_EQ(*watchFile().read(), alarm::wallClock(QDateTime(kToday, QTime(14, 23))));

    // No state directory that can be written: the program runs as ever.
    QDir(stateDir()).removeRecursively();
    QFile blocker(stateDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the directory goes
    blocker.close();
    addAppointment("5/3/2024", "14:30", "Dentista");
    startAt(QTime(14, 29, 58));
    tickTo(QTime(14, 30));
    EXPECT_TRUE(dialogShown());
    EXPECT_TRUE(boxes().empty());
}

} // namespace
} // namespace lembrix::testing
