// Replays the inputs kept in fuzz/regressions through the fuzzers' own checks.
#include "fuzz/checks.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lembrix {
namespace {

QFileInfoList inputs(const char* target) {
    return QDir(QString(LEMBRIX_SOURCE_DIR) + "/fuzz/regressions/" + target)
        .entryInfoList(QDir::Files);
}

QByteArray bytesOf(const QFileInfo& info) {
    QFile file(info.filePath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << info.filePath().toStdString();
    return file.readAll();
}

TEST(FuzzReplay, SettingsFileInputs) {
    QTemporaryDir dir;
    const QFileInfoList files = inputs("profile");
    ASSERT_FALSE(files.isEmpty());
    for (const QFileInfo& info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        fuzz::checkProfile(bytesOf(info), dir.filePath("lembrix.ini"));
    }
}

TEST(FuzzReplay, DateAndTimeInputs) {
    const QFileInfoList files = inputs("datetime");
    ASSERT_FALSE(files.isEmpty());
    for (const QFileInfo& info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        fuzz::checkDateTime(bytesOf(info));
    }
}

} // namespace
} // namespace lembrix
