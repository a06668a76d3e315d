// The program rings an appointment at the moment the calendar sync sends it
// as (store::exchange::localMoment): in the hour the zone repeats in autumn,
// both take the first of its two moments.
#include "alarm_fixture.h"
#include "store/exchange/wall_time.h"

#include <ctime>

namespace lembrix::testing {
namespace {

class RungAsSent : public AlarmTest {
protected:
    void SetUp() override {
        was_ = qgetenv("TZ");
        hadZone_ = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void TearDown() override {
        program.reset();
        if (hadZone_)
            qputenv("TZ", was_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray was_;
    bool hadZone_ = false;
};

TEST_F(RungAsSent, TheRepeatedHourRingsAtTheMomentSent) {
    const struct {
        const char* name;
        QDate day;
        const char* hora;
        QDateTime utc;
    } cases[] = {
        // At 03:00 summer time the clock reads 02:00 again.
        {"the repeated hour", QDate(2027, 10, 31), "02:30",
         QDateTime(QDate(2027, 10, 31), QTime(0, 30), Qt::UTC)},
        {"an hour that comes once", QDate(2027, 10, 30), "02:30",
         QDateTime(QDate(2027, 10, 30), QTime(0, 30), Qt::UTC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restartOnEmptyTable();
        addAppointment(c.day.toString("d/M/yyyy"), c.hora, "Na hora");
        start(QDateTime(c.day, QTime(1, 50)));
        const QDateTime until = c.utc.addSecs(qint64{2} * 3600);
        while (!dialogShown() && fake->clock.now().toUTC() < until)
            tick();
        ASSERT_TRUE(dialogShown());
        const auto minute = [](const QDateTime& m) {
            return m.toUTC().toString("yyyy-MM-dd HH:mm'Z'").toStdString();
        };
        EXPECT_EQ(minute(fake->clock.now()), minute(c.utc)); // rung
        EXPECT_EQ(minute(store::exchange::localMoment(c.day, QTime::fromString(c.hora, "HH:mm"))),
                  minute(c.utc)); // sent
    }
}

} // namespace
} // namespace lembrix::testing
