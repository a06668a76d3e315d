#include "alarm_fixture.h"

#include <cstdlib>
#include <ctime>
#include <optional>

namespace lembrix::testing {
namespace {

// The whole program in a zone with summer time: its clock jumps an hour ahead
// in spring and repeats an hour in autumn.
class SummerTime : public AlarmTest {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz != nullptr)
            savedTz_ = QByteArray(tz);
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void TearDown() override {
        program.reset();
        if (savedTz_)
            qputenv("TZ", *savedTz_);
        else
            qunsetenv("TZ");
        tzset();
    }

    // Ticks through to a moment given in UTC, closing each reminder with OK and
    // noting what it announced.
    void tickUntilUtc(const QDateTime& utc) {
        while (fake->clock.now().toUTC() < utc) {
            tick();
            if (mensagem().isVisible()) {
                announced.push_back(mensagem().Hora->text() + " " + mensagem().msgtext->text());
                mensagem().OK->click();
                while (mensagem().isVisible()) {
                    announced.push_back(mensagem().Hora->text() + " " + mensagem().msgtext->text());
                    mensagem().OK->click();
                }
            }
        }
    }

    std::optional<QByteArray> savedTz_;
    QStringList announced;
};

TEST_F(SummerTime, SpringForwardLosesNoAppointment) {
    // 31 March 2024: at 02:00 the clock reads 03:00; 02:30 never shows on it.
    for (const char* h : {"01:59", "02:30", "03:00", "03:30"})
        addAppointment("31/3/2024", h, QString("às ") + h);
    start(QDateTime(QDate(2024, 3, 31), QTime(1, 50)));
    ASSERT_EQ(fake->clock.now().toUTC().time(), QTime(0, 50));
    tickUntilUtc(QDateTime(QDate(2024, 3, 31), QTime(1, 45), Qt::UTC)); // 03:45 local
    EXPECT_EQ(fake->clock.now().time(), QTime(3, 45));
    EXPECT_EQ(announced, QStringList({"01:59 às 01:59", "02:30 às 02:30", "03:00 às 03:00",
                                      "03:30 às 03:30"}));
    EXPECT_EQ(beeps(), 4);
}

TEST_F(SummerTime, TheRepeatedHourAnnouncesNoneTwice) {
    // 27 October 2024: at 03:00 the clock reads 02:00 again.
    for (const char* h : {"02:15", "02:45", "03:10"})
        addAppointment("27/10/2024", h, QString("às ") + h);
    start(QDateTime(QDate(2024, 10, 27), QTime(1, 50)));
    ASSERT_EQ(fake->clock.now().toUTC().time(), QTime(23, 50));
    tickUntilUtc(QDateTime(QDate(2024, 10, 27), QTime(2, 30), Qt::UTC)); // 03:30 local, winter
    EXPECT_EQ(fake->clock.now().time(), QTime(3, 30));
    EXPECT_EQ(announced, QStringList({"02:15 às 02:15", "02:45 às 02:45", "03:10 às 03:10"}));
    EXPECT_EQ(beeps(), 3);
    EXPECT_TRUE(boxes().empty());
}

} // namespace
} // namespace lembrix::testing
