// The reminder ahead: with "Avisar antes" set, each appointment is announced
// that many minutes before as well, through the same dialog and notification,
// and again in its due second; one stored inside the lead time at once. The
// displaced-reminder queue, the gap after a suspend and the one snooze hold
// for both. "Não" (the default) leaves every reminder as it was.
#include "alarm_fixture.h"

#include <QMenu>
#include <QTest>

namespace lembrix::testing {
namespace {

const QString kAhead1430 = "Compromisso às 14:30 (daqui a 15 minutos):";

class ReminderAhead : public AlarmTest {
protected:
    void startWithLead(const QByteArray& lead, const QTime& at) {
        writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\nTray=0\n" + lead);
        startAt(at);
    }
    QString title() { return mensagem().Titulo->text(); }
    const RecordingNotifier::Notice& lastNotice() { return fake->notifier.notices.back(); }
};

TEST_F(ReminderAhead, ComesThatManyMinutesBeforeAndAgainInTheDueSecond) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    startWithLead("Antecedencia=15\n", QTime(14, 14, 50));
    tickTo(QTime(14, 14, 59, 900));
    EXPECT_FALSE(dialogShown());
    tickTo(QTime(14, 15));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(title(), kAhead1430);
    EXPECT_EQ(mensagem().msgtext->text(), "Dentista");
    EXPECT_EQ(beeps(), 1);
    ASSERT_EQ(fake->notifier.notices.size(), 1u);
    EXPECT_EQ(lastNotice().summary, kAhead1430);
    EXPECT_EQ(lastNotice().body, "14:30 Dentista");
    EXPECT_EQ(lastNotice().urgency, platform::Notifier::Urgency::Critical);
    EXPECT_EQ(trayImages, std::vector<int>{1});
    // The next appointment is still the same one.
    EXPECT_EQ(nextPop(), "Dia 5/3/2024 às 14:30");
    EXPECT_TRUE(panelShown());
    tick(1100);
    mensagem().OK->click();
    EXPECT_FALSE(fake->notifier.shown);

    tickTo(QTime(14, 29, 59, 900));
    EXPECT_FALSE(dialogShown());
    tickTo(QTime(14, 30));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(title(), kReminderTitle);
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(fake->notifier.notices.size(), 2u);
    tickTo(QTime(14, 45));
    EXPECT_EQ(beeps(), 2);
}

// Without the key, or with one that is no number of minutes, nothing comes
// ahead; a lead of no menu item still counts.
TEST_F(ReminderAhead, TheSettingReadsAsMinutesOrNone) {
    const struct {
        const char* line;
        int lead;
    } cases[] = {
        {"", 0},
        {"Antecedencia=\n", 0},
        {"Antecedencia=quinze\n", 0},
        {"Antecedencia=-5\n", 0},
        {"Antecedencia=99999\n", 0},
        {"Antecedencia=5\n", 5},
        {"antecedencia=0x3C\n", 60},
        {"Antecedencia=20\n", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        restartOnEmptyTable();
        fake->notifier.notices.clear();
        addAppointment("5/3/2024", "15:00", "Reunião");
        startWithLead(c.line, QTime(13, 58));
        tickTo(QTime(14, 59, 59));
        const int ahead = int(fake->notifier.notices.size());
        EXPECT_EQ(ahead, c.lead > 0 ? 1 : 0);
        if (c.lead > 0) {
            EXPECT_EQ(lastNotice().summary,
                      "Compromisso às 15:00 (daqui a " + alarm::minutesText(c.lead) + "):");
        }
        int checked = 0;
        for (const QAction* item : find<QMenu>("AvisarAntes")->actions())
            checked += item->isChecked() && item->data().toInt() == c.lead ? 1 : 0;
        EXPECT_EQ(checked, c.lead == 20 ? 0 : 1);
        tickTo(QTime(15, 0));
        EXPECT_EQ(lastNotice().summary, kReminderTitle);
    }
}

// Stored inside the lead time, here or by another program: ahead at once,
// counting the minutes that are left.
TEST_F(ReminderAhead, AnAppointmentStoredInsideTheLeadTimeComesAtOnce) {
    startWithLead("Antecedencia=15\n", QTime(14, 19, 58));
    tickTo(QTime(14, 20, 10));
    addAppointment("5/3/2024", "14:30", "Chegou agora");
    tick();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(title(), "Compromisso às 14:30 (daqui a 10 minutos):");
    EXPECT_EQ(beeps(), 1);
    tick(1100);
    mensagem().OK->click();

    addAppointment("5/3/2024", "14:21", "Logo ali");
    tick();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(title(), "Compromisso às 14:21 (daqui a 1 minuto):");
    tickTo(QTime(14, 21));
    EXPECT_EQ(title(), kReminderTitle);
    EXPECT_EQ(beeps(), 3);
}

// The reminder ahead waits behind a newer one, goes once its appointment is
// due, and has the one snooze; a suspend brings it at once if its appointment
// is still to come, and only the due reminder if it is not.
TEST_F(ReminderAhead, QueueSnoozeAndSuspendHoldForTheReminderAhead) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    addAppointment("5/3/2024", "14:16", "Remédio");
    startWithLead("Antecedencia=15\n", QTime(14, 14, 58));
    tickTo(QTime(14, 15));
    ASSERT_EQ(title(), kAhead1430);
    // 14:16's own reminder displaces it (its reminder ahead came at start).
    tickTo(QTime(14, 16));
    EXPECT_EQ(mensagem().msgtext->text(), "Remédio");
    tick(1100);
    mensagem().OK->click();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().msgtext->text(), "Dentista");
    EXPECT_EQ(title(), "Compromisso às 14:30 (daqui a 14 minutos):");
    // Snoozed at 14:16:01: back at 14:22:01, still ahead of its time.
    mensagem().SnoozeBut->click();
    tickTo(QTime(14, 22, 0));
    EXPECT_FALSE(dialogShown());
    tickTo(QTime(14, 22, 1, 200));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(title(), "Compromisso às 14:30 (daqui a 8 minutos):");
    // Left open, it goes when its appointment is due.
    tickTo(QTime(14, 30));
    EXPECT_EQ(title(), kReminderTitle);
    tick(1100);
    mensagem().OK->click();
    EXPECT_FALSE(dialogShown());

    // A suspend over the moment ahead: at once on waking.
    restartOnEmptyTable();
    addAppointment("5/3/2024", "14:30", "Dentista");
    startWithLead("Antecedencia=15\n", QTime(14, 10));
    tick();
    suspendUntil(QTime(14, 20, 0, 300));
    tick();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(title(), "Compromisso às 14:30 (daqui a 10 minutos):");
    // A suspend over both: the due reminder alone, saying when it was.
    restartOnEmptyTable();
    addAppointment("5/3/2024", "14:30", "Dentista");
    startWithLead("Antecedencia=15\n", QTime(14, 10));
    tick();
    suspendUntil(QTime(14, 33));
    tick();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(title(), "Você tinha o seguinte compromisso marcado para 14:30:");
    EXPECT_EQ(beeps(), 1);
    tick(1100);
    mensagem().OK->click();
    EXPECT_FALSE(dialogShown());
}

// Woken past one appointment's second and another's moment ahead, the tick
// brings both oldest first: the reminder ahead (due at 14:25) before the one
// due at 14:30, which comes when it is answered.
TEST_F(ReminderAhead, RemindersOfOneTickAfterASuspendComeOldestFirst) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    addAppointment("5/3/2024", "14:40", "Farmácia");
    startWithLead("Antecedencia=15\n", QTime(14, 10));
    tick();
    suspendUntil(QTime(14, 32));
    tick(0);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(title(), "Compromisso às 14:40 (daqui a 8 minutos):");
    EXPECT_EQ(mensagem().msgtext->text(), "Farmácia");
    EXPECT_EQ(beeps(), 1);
    mensagem().OK->click();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(title(), "Você tinha o seguinte compromisso marcado para 14:30:");
    EXPECT_EQ(mensagem().msgtext->text(), "Dentista");
    EXPECT_EQ(beeps(), 2);
}

// "Avisar antes" sits beside "Iniciar Minimizado" in the hide button's menu;
// a pick counts at once and is written at close, with "Não" written only
// where the key was there.
TEST_F(ReminderAhead, PickedFromTheMenuAndWrittenAtClose) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    startAt(QTime(14, 0));
    const QList<QAction*> items = find<QMenu>("TrayPop2")->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], find<QAction>("traystart"));
    EXPECT_EQ(items[1]->text(), "Avisar antes");
    EXPECT_EQ(items[2], find<QAction>("SyncItem"));
    QMenu* avisarAntes = find<QMenu>("AvisarAntes");
    EXPECT_EQ(items[1]->menu(), avisarAntes);
    const QList<QAction*> leads = avisarAntes->actions();
    QStringList captions;
    for (const QAction* item : leads)
        captions << item->text() + (item->isChecked() ? "*" : "");
    EXPECT_EQ(captions, QStringList({"Não*", "5 minutos", "10 minutos", "15 minutos", "30 minutos",
                                     "60 minutos"}));
    leads[3]->trigger();
    EXPECT_TRUE(leads[3]->isChecked());
    EXPECT_FALSE(leads[0]->isChecked());
    tickTo(QTime(14, 15));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(title(), kAhead1430);
    EXPECT_TRUE(principal().close());
    EXPECT_TRUE(settingsBytes().contains("\nAntecedencia=15\n"));

    program.reset();
    startAt(QTime(14, 16));
    EXPECT_TRUE(find<QMenu>("AvisarAntes")->actions()[3]->isChecked());
    find<QMenu>("AvisarAntes")->actions()[0]->trigger();
    EXPECT_TRUE(principal().close());
    EXPECT_TRUE(settingsBytes().contains("\nAntecedencia=0\n"));

    // A lead written by hand that no item names is kept as it is.
    program.reset();
    writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\nAntecedencia=20\n");
    startAt(QTime(14, 17));
    EXPECT_TRUE(principal().close());
    EXPECT_TRUE(settingsBytes().contains("\nAntecedencia=20\n")) << settingsBytes().toStdString();

    // A file that never had the key keeps the keys it had.
    program.reset();
    writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\nTray=0\n");
    startAt(QTime(14, 17));
    EXPECT_TRUE(principal().close());
    EXPECT_EQ(settingsBytes(),
              "[Config]\nPath=" + tableDir.path().toUtf8() + "\nTray=0\nAlarm=1\n");
}

} // namespace
} // namespace lembrix::testing
