#pragma once
// The inputs kept in fuzz/regressions, for the tests that replay them
// through the fuzzers' own checks.
#include <QDir>
#include <QFile>
#include <QFileInfoList>
#include <gtest/gtest.h>

namespace lembrix::testing {

inline QFileInfoList fuzzInputs(const char* target) {
    return QDir(QString(LEMBRIX_SOURCE_DIR) + "/fuzz/regressions/" + target)
        .entryInfoList(QDir::Files);
}

inline QByteArray bytesOf(const QFileInfo& info) {
    QFile file(info.filePath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << info.filePath().toStdString();
    return file.readAll();
}

} // namespace lembrix::testing
