// The due second wherever it falls: under an open modal box, and just after
// midnight.
#include "alarm_fixture.h"

#include "app/program.h"
#include "platform/ui/application.h"
#include "platform/ui/message_boxes.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace lembrix::testing {
namespace {

class DueSecond : public AlarmTest {
protected:
    ~DueSecond() override { program.reset(); } // before the services it uses

    // The program with the real, modal message boxes, at `time` of today.
    void startWithModalBoxes(const QTime& time) {
        fake->scheduler.setNow(QDateTime(kToday, time));
        services = std::make_unique<platform::Platform>(
            platform::Platform{fake->clock, fake->scheduler, modalBoxes, fake->beeper, fake->shell,
                               fake->services.formats, fake->services.windowsDirectory,
                               fake->services.notifier, fake->services.stateDirectory});
        program = std::make_unique<app::Program>(*services);
        program->showMainWindow();
    }

    // While the modal window that `open` opens is up: ticks to 14:30:00, notes
    // whether the reminder came, and closes the window.
    void reachTheDueSecondUnder(const std::function<void()>& open) {
        QTimer::singleShot(0, [this] {
            QWidget* box = QApplication::activeModalWidget();
            modalOpen = box != nullptr;
            tickTo(QTime(14, 30));
            reminded = dialogShown() && mensagem().msgtext->text() == "Dentista" && beeps() == 1;
            if (box)
                box->close();
        });
        open();
    }

    platform::MessageBoxes modalBoxes{app::kApplicationTitle};
    std::unique_ptr<platform::Platform> services;
    bool modalOpen = false;
    bool reminded = false;
};

TEST_F(DueSecond, TheReminderComesWhileTheErrorBoxIsOpen) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    startWithModalBoxes(QTime(14, 29, 58));
    reachTheDueSecondUnder([this] {
        // A failure nobody catches: the generic message box, modal.
        program->application().guard([] { throw std::runtime_error("falha"); });
    });
    EXPECT_TRUE(modalOpen);
    EXPECT_TRUE(reminded);
    EXPECT_TRUE(dialogShown());
}

TEST_F(DueSecond, TheReminderComesWhileTheAboutDialogIsOpen) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    startWithModalBoxes(QTime(14, 29, 58));
    reachTheDueSecondUnder(
        [this] { QTest::mouseClick(find<QToolButton>("ToolButton7"), Qt::LeftButton); });
    EXPECT_TRUE(modalOpen);
    EXPECT_TRUE(reminded);
    EXPECT_TRUE(dialogShown());
}

TEST_F(DueSecond, TicksPastMidnightIntoAnAppointmentAtMidnight) {
    const QDate tomorrow = kToday.addDays(1);
    addAppointment("6/3/2024", "00:00", "Virada");
    startAt(QTime(23, 59, 58));
    tick();
    EXPECT_EQ(nextPop(), "Dia 6/3/2024 às 00:00");
    tickTo(QTime(23, 59, 59, 999));
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(beeps(), 0);
    tickTo(QTime(0, 0), tomorrow);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().Titulo->text(), kReminderTitle);
    EXPECT_EQ(mensagem().msgtext->text(), "Virada");
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(find<QLabel>("DataHora")->text(), "quarta-feira, 6 de março de 2024");
    tickTo(QTime(0, 1), tomorrow);
    EXPECT_EQ(beeps(), 1); // once
}

} // namespace
} // namespace lembrix::testing
