// A table file the program does not recognise: one error box at start-up that
// says why, a running window, and the file exactly as it was.
#include "support/bad_tables.h"
#include "support/program_fixture.h"

#include "platform/ui/db_grid.h"

#include <QDirIterator>
#include <QLabel>
#include <QToolButton>
#include <map>

namespace lembrix::testing {
namespace {

using Box = RecordingDialogs::Box;
using test::BadTable;

std::map<QString, QByteArray> snapshot(const QString& dir) {
    std::map<QString, QByteArray> entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries[path] = it.fileInfo().isDir() ? QByteArray("<dir>") : test::readFile(path);
    }
    return entries;
}

class BadTableAtStart : public ProgramTest, public ::testing::WithParamInterface<BadTable> {};

TEST_P(BadTableAtStart, OneErrorBoxThenARunningWindowAndTheFileUntouched) {
    QFile::remove(tableDir.filePath("lembrix.db"));
    GetParam().make(tableDir.path());
    const bool dirExisted = QFileInfo::exists(tableDir.path());
    const auto before = snapshot(tableDir.path());

    start(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    tick(3000);

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, Box::Stop);
    EXPECT_TRUE(boxes()[0].text.contains(tableDir.filePath("lembrix.db")))
        << boxes()[0].text.toStdString();
    // In the person's language, not the store's.
    EXPECT_TRUE(boxes()[0].text.contains(QString::fromUtf8(GetParam().said)))
        << boxes()[0].text.toStdString();
    EXPECT_FALSE(boxes()[0].text.contains(GetParam().reason, Qt::CaseInsensitive))
        << boxes()[0].text.toStdString();
    EXPECT_TRUE(principal().isVisible());
    EXPECT_EQ(find<QLabel>("HoraLabel")->text(), "09:00:03");
    EXPECT_EQ(find<platform::DBGrid>("DBGrid1")->model()->rowCount(), 0);
    // What the person tries next is answered with the same cause, and how
    // to go on, in Portuguese.
    find<QToolButton>("ToolButton4")->click();
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_TRUE(boxes()[1].text.contains(QString::fromUtf8(GetParam().said)))
        << boxes()[1].text.toStdString();
    EXPECT_TRUE(boxes()[1].text.contains("feche o Lembrix e abra-o de novo"))
        << boxes()[1].text.toStdString();
    program.reset();
    EXPECT_EQ(snapshot(tableDir.path()), before);
    EXPECT_EQ(QFileInfo::exists(tableDir.path()), dirExisted);
}

INSTANTIATE_TEST_SUITE_P(Files, BadTableAtStart, ::testing::ValuesIn(test::badTables()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lembrix::testing
