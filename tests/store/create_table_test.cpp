// Creating the table file: a file already there is never touched, and a create
// the disk refuses halfway leaves no file of ours behind.
#include "platform/errors.h"
#include "store/compromisso_table.h"

#include "support/bad_tables.h"
#include "support/qstring_print.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lembrix::test {

namespace {

QString createFailure(const QString& dir) {
    try {
        store::createCompromissoTable(dir);
    } catch (const EngineError& e) {
        return e.message();
    }
    ADD_FAILURE() << "created in " << dir.toStdString();
    return {};
}

TEST(CreateTable, AFileAlreadyThereIsLeftAsItWas) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = QDir(tmp.path()).filePath("lembrix.db");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not ours");
    file.close();
    EXPECT_EQ(createFailure(tmp.path()),
              QStringLiteral("Cannot create table %1: the file already exists").arg(path));
    EXPECT_EQ(readFile(path), QByteArray("not ours"));
}

TEST(CreateTable, ACreateTheDiskRefusesLeavesNoFileBehind) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    SmallDisk disk(tmp.path(), 64 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a file system here (needs root)";
    disk.fill();
    const QString path = QDir(tmp.path()).filePath("lembrix.db");
    EXPECT_EQ(createFailure(tmp.path()),
              QStringLiteral("Cannot create table %1: database or disk is full").arg(path));
    EXPECT_FALSE(QFile::exists(path));
    // Nothing of the failed create stands in the way of the next one.
    disk.removeFiller();
    store::createCompromissoTable(tmp.path());
    EXPECT_TRUE(QFile::exists(path));
}

} // namespace

} // namespace lembrix::test
