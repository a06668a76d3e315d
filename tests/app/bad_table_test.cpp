// A table file the program does not recognise: one error box at start-up, a
// running window, and the file exactly as it was.
#include "support/program_fixture.h"

#include "platform/ui/db_grid.h"
#include "store/compromisso_table.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <map>
#include <sqlite3.h>

namespace lembrix::testing {
namespace {

using Box = RecordingDialogs::Box;

std::map<QString, QByteArray> snapshot(const QString& dir) {
    std::map<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files[file.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : "?";
    }
    return files;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void sql(const QString& path, const char* text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

struct BadTable {
    const char* name;
    std::function<void(const QString& dir)> make;
};

class BadTableAtStart : public ProgramTest, public ::testing::WithParamInterface<BadTable> {};

TEST_P(BadTableAtStart, OneErrorBoxThenARunningWindowAndTheFileUntouched) {
    const QString file = tableDir.filePath("lembrix.db");
    QFile::remove(file);
    GetParam().make(tableDir.path());
    const auto before = snapshot(tableDir.path());

    start(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    tick(3000);

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, Box::Stop);
    EXPECT_TRUE(boxes()[0].text.contains("lembrix.db")) << boxes()[0].text.toStdString();
    EXPECT_TRUE(principal().isVisible());
    EXPECT_EQ(find<QLabel>("HoraLabel")->text(), "09:00:03");
    EXPECT_EQ(find<platform::DBGrid>("DBGrid1")->model()->rowCount(), 0);
    program.reset();
    EXPECT_EQ(snapshot(tableDir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadTableAtStart,
    ::testing::Values(
        BadTable{"random_bytes",
                 [](const QString& d) {
                     QByteArray noise(8192, '\0');
                     QRandomGenerator random(7);
                     for (char& c : noise)
                         c = char(random.bounded(256));
                     writeBytes(d + "/lembrix.db", noise);
                 }},
        BadTable{"empty", [](const QString& d) { writeBytes(d + "/lembrix.db", ""); }},
        BadTable{"truncated",
                 [](const QString& d) {
                     store::createCompromissoTable(d);
                     QFile f(d + "/lembrix.db");
                     ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                     f.resize(1000);
                 }},
        BadTable{"another_schema",
                 [](const QString& d) {
                     sql(d + "/lembrix.db", "CREATE TABLE agenda(quando TEXT, oque TEXT);");
                 }},
        BadTable{"a_directory", [](const QString& d) { QDir(d).mkdir("lembrix.db"); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lembrix::testing
