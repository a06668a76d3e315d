// The table refuses a save or a delete for a cause other than a day and time
// already taken: the person is told that cause, in Portuguese, and nothing
// typed is lost; once the cause is gone, Save stores the appointment at the
// time that was typed. A table that may only be read is read and reminds.
#include "support/panel_fixture.h"
#include "support/small_disk.h"

#include "alarm/alarm_group.h"
#include "alarm/mensagem.h"
#include "platform/ui/data_controls.h"

#include <QApplication>
#include <QFile>
#include <functional>
#include <memory>
#include <sqlite3.h>

namespace lembrix::testing {
namespace {

const QDate kDay(2024, 3, 5);

// Another program in the middle of a transaction that holds the writer's lock.
class Holder {
public:
    explicit Holder(const QString& path) {
        sqlite3_open(QFile::encodeName(path).constData(), &db_);
        ok = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Holder() { sqlite3_close(db_); }
    bool ok = false;

private:
    sqlite3* db_ = nullptr;
};

class RefusedSave : public PanelTest {
protected:
    // The table on a small disk of its own, in the directory the settings name.
    void SetUp() override {
        disk = std::make_unique<test::SmallDisk>(tableDir.path(), 1 << 20);
        if (!disk->mounted())
            GTEST_SKIP() << "cannot mount a file system here (needs root)";
        store::createCompromissoTable(tableDir.path());
    }
    void TearDown() override {
        program.reset();
        disk.reset();
    }
    QString tableFile() const { return tableDir.filePath("lembrix.db"); }
    std::vector<QString> errorsSaying(const QString& words) const {
        std::vector<QString> found;
        for (const QString& text : errorTexts())
            if (text.contains(words))
                found.push_back(text);
        return found;
    }

    std::unique_ptr<test::SmallDisk> disk;
};

TEST_F(RefusedSave, TheCauseIsNamedAndTheAppointmentIsStoredAsTypedOnceItIsGone) {
    std::unique_ptr<Holder> holder;
    const struct {
        const char* name;
        std::function<void()> begin, end;
        const char* said;
    } causes[] = {
        {"full disk", [&] { disk->fill(); }, [&] { disk->removeFiller(); },
         "Não há espaço livre no disco"},
        {"held by another program",
         [&] {
             holder = std::make_unique<Holder>(tableFile());
             ASSERT_TRUE(holder->ok);
         },
         [&] { holder.reset(); }, "bloqueada por outro programa"},
    };
    startAt(kDay);
    int hour = 16;
    for (const auto& cause : causes) {
        SCOPED_TRACE(cause.name);
        const QString time = QString("%1:00").arg(hour++);
        fake->dialogs.boxes.clear();
        click("ToolButton4");
        dataPic()->setDate(kDay);
        typeTime(time);
        typeDescription("Dentista");
        cause.begin();
        click("PostBut");

        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].kind, RecordingDialogs::Box::Error);
        EXPECT_TRUE(boxes()[0].text.contains(QString::fromUtf8(cause.said)))
            << boxes()[0].text.toStdString();
        EXPECT_TRUE(boxes()[0].text.contains(tableFile())) << boxes()[0].text.toStdString();
        EXPECT_NE(boxes()[0].text, kDuplicate);
        // Nothing typed is lost, and the panel waits for the same Save again.
        EXPECT_TRUE(panel1()->isEnabled());
        EXPECT_EQ(table().state(), db::Cursor::State::Inserting);
        EXPECT_EQ(horaEdit()->text(), time);
        EXPECT_EQ(descEdit()->text(), "Dentista");
        // Not sent to the time, as a taken day and time would be.
        EXPECT_EQ(QApplication::focusWidget(), descEdit());

        cause.end();
        click("PostBut");
        EXPECT_EQ(boxes().size(), 1u);
        EXPECT_FALSE(panel1()->isEnabled());
        EXPECT_TRUE(stored().contains("5/3/2024 05/03/2024 " + time + " Dentista"))
            << stored().join(" | ").toStdString();
    }
}

TEST_F(RefusedSave, ADeleteOnAFullDiskIsRefusedAndTheAppointmentStays) {
    addAppointment("5/3/2024", "08:00", "Café");
    startAt(kDay);
    disk->fill();
    click("ToolButton5");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].text.contains("Não há espaço livre no disco"))
        << boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes()[0].text.contains("Nada foi excluído")) << boxes()[0].text.toStdString();
    EXPECT_FALSE(boxes()[0].text.contains("digitado")) << boxes()[0].text.toStdString();
    EXPECT_EQ(gridRows(), QStringList{"08:00 Café"});
    disk->removeFiller();
    click("ToolButton5");
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(gridRows().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(RefusedSave, AnAppointmentDeletedByAnotherProgramWhileEditedIsSaidSo) {
    addAppointment("5/3/2024", "08:00", "Café");
    startAt(kDay);
    click("ToolButton3");
    typeDescription("Café da manhã");
    {
        db::Cursor other(store::compromissoTable(), fake->services.formats);
        other.setDirectory(tableDir.path());
        other.open();
        other.remove();
    }
    click("PostBut");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].text.contains("excluído da tabela por outro programa"))
        << boxes()[0].text.toStdString();
    EXPECT_TRUE(stored().isEmpty());
}

// A table on a disk that takes no writes: the day is listed, the appointment
// reminds in its second, and Save says why it cannot store.
TEST_F(RefusedSave, AReadOnlyTableIsReadRemindsAndRefusesSavesSayingWhy) {
    addAppointment("5/3/2024", "08:01", "Café");
    ASSERT_TRUE(disk->setReadOnly(true));
    startAt(kDay);
    EXPECT_TRUE(boxes().empty()) << boxes()[0].text.toStdString();
    EXPECT_EQ(gridRows(), QStringList{"08:01 Café"});
    EXPECT_EQ(find<QLabel>("NextHora")->text(), "08:01");
    tick(60000);
    EXPECT_TRUE(program->Mensagem().isVisible());
    EXPECT_EQ(program->Mensagem().msgtext->text(), "Café");
    program->Mensagem().hide();

    click("ToolButton4");
    dataPic()->setDate(kDay);
    typeTime("09:00");
    typeDescription("Reunião");
    click("PostBut");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].text.contains("somente leitura")) << boxes()[0].text.toStdString();
    EXPECT_EQ(stored(), QStringList{"5/3/2024 05/03/2024 08:01 Café"});
}

} // namespace
} // namespace lembrix::testing
