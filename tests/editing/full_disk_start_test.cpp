// The program started with its table on a disk that has no room left: the
// day is shown and its reminders ring; Save says the disk is full and keeps
// what was typed; once there is room, the same Save stores it, and it rings.
#include "support/panel_fixture.h"
#include "support/small_disk.h"

#include "alarm/mensagem.h"

#include <QFile>
#include <memory>

namespace lembrix::testing {
namespace {

const QDate kDay(2024, 3, 5);

class StartOnAFullDisk : public PanelTest {
protected:
    void SetUp() override {
        disk = std::make_unique<test::SmallDisk>(tableDir.path(), 1 << 20);
        if (!disk->mounted())
            GTEST_SKIP() << "cannot mount a file system here (needs root)";
        store::createCompromissoTable(tableDir.path());
        addAppointment("5/3/2024", "08:01", "Café");
        addAppointment("5/3/2024", "10:00", "Consulta");
        addAppointment("6/3/2024", "09:00", "Amanhã");
        disk->fill();
    }
    void TearDown() override {
        program.reset();
        disk.reset();
    }
    std::unique_ptr<test::SmallDisk> disk;
};

TEST_F(StartOnAFullDisk, TheDayIsShownAndRingsAndSaveSaysTheDiskIsFullUntilThereIsRoom) {
    startAt(kDay);
    EXPECT_TRUE(boxes().empty()) << boxes()[0].text.toStdString();
    EXPECT_EQ(gridRows(), (QStringList{"08:01 Café", "10:00 Consulta"}));
    EXPECT_EQ(find<QLabel>("NextHora")->text(), "08:01");
    tick(60000);
    ASSERT_TRUE(program->Mensagem().isVisible());
    EXPECT_EQ(program->Mensagem().msgtext->text(), "Café");
    program->Mensagem().hide();

    addThroughPanel(kDay, "09:00", "Reunião");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, RecordingDialogs::Box::Error);
    EXPECT_TRUE(boxes()[0].text.contains("Não há espaço livre no disco"))
        << boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes()[0].text.contains(tableDir.filePath("lembrix.db")))
        << boxes()[0].text.toStdString();
    EXPECT_TRUE(panel1()->isEnabled());
    EXPECT_EQ(descEdit()->text(), "Reunião");

    disk->removeFiller();
    click("PostBut");
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_FALSE(panel1()->isEnabled());
    EXPECT_TRUE(stored().contains("5/3/2024 05/03/2024 09:00 Reunião"))
        << stored().join(" | ").toStdString();
    EXPECT_EQ(gridRows(), (QStringList{"08:01 Café", "09:00 Reunião", "10:00 Consulta"}));
    EXPECT_EQ(find<QLabel>("NextHora")->text(), "09:00");
    tick(59 * 60000LL);
    ASSERT_TRUE(program->Mensagem().isVisible());
    EXPECT_EQ(program->Mensagem().msgtext->text(), "Reunião");
}

} // namespace
} // namespace lembrix::testing
