// libFuzzer target: any bytes as the settings file.
#include "fuzz/checks.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // tmpfs where there is one: every write is synced.
    static const QString path =
        QDir(QDir("/dev/shm").exists() ? "/dev/shm" : QDir::tempPath())
            .filePath(QString("lembrix-fuzz-%1.ini").arg(QCoreApplication::applicationPid()));
    lembrix::fuzz::checkProfile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                path);
    return 0;
}
