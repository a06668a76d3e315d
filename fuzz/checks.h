#pragma once
// The properties the fuzzers check, shared with the regression tests that
// replay the inputs the fuzzers once found.
#include "platform/errors.h"
#include "platform/sys/formats.h"
#include "platform/sys/profile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdlib>

namespace lembrix::fuzz {

inline void require(bool condition) {
    if (!condition)
        std::abort();
}

// Any bytes as a settings file: reading never fails, a write keeps every
// other line and the written value reads back.
inline void checkProfile(const QByteArray& contents, const QString& path) {
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    platform::Profile profile(path);
    (void)profile.readString("Config", "Path", "");
    (void)profile.readInteger("Config", "Alarm");
    profile.writeString("Config", "Alarm", "0");
    require(profile.readInteger("Config", "Alarm") == 0);
    profile.writeString("Config", "Tray", "1");
    require(profile.readInteger("Config", "Tray") == 1);
    require(profile.readInteger("Config", "Alarm") == 0);
}

// Any text as a date or a time: either a conversion error, or a value that
// formats back to a text that reads as the same value.
inline void checkDateTime(const QByteArray& bytes) {
    const auto fs = platform::FormatSettings::brazilianPortuguese();
    const QString text = QString::fromUtf8(bytes);
    try {
        const QDate date = platform::strToDate(text, fs, QDate(2026, 12, 14));
        require(date.isValid());
        require(platform::strToDate(platform::formatDate("d/m/yyyy", date, fs), fs) == date);
    } catch (const ConversionError&) {
    }
    try {
        const QTime time = platform::strToTime(text, fs);
        require(time.isValid());
        const QTime back = platform::strToTime(platform::formatTime("hh:nn:ss.zzz", time, fs), fs);
        require(back == time);
    } catch (const ConversionError&) {
    }
}

} // namespace lembrix::fuzz
