#pragma once
// The properties the fuzzers check, shared with the regression tests that
// replay the inputs the fuzzers once found.
#include "platform/errors.h"
#include "platform/sys/formats.h"
#include "platform/sys/profile.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <cstdlib>

namespace lembrix::fuzz {

inline void require(bool condition) {
    if (!condition)
        std::abort();
}

namespace detail {

// The lines of a file without their '\n' (a '\r' stays part of its line), after
// a leading byte-order mark; a last line without a '\n' counts.
inline QList<QByteArray> linesOf(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QList<QByteArray> lines = bytes.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Whether the line is one of the key ("Key=...", the name without regard to
// case), and, given a value, whether it sets the key to it ('\r' of the line end
// aside).
inline bool isKeyLine(QByteArray line, const QByteArray& key, const QByteArray* value = nullptr) {
    while (line.endsWith('\r'))
        line.chop(1);
    const qsizetype eq = line.indexOf('=');
    return eq > 0 && line.left(eq).trimmed().toLower() == key.toLower() &&
           (!value || line.mid(eq + 1).trimmed() == *value);
}

inline bool isHeader(QByteArray line, const QByteArray& section) {
    if (line.endsWith('\r'))
        line.chop(1);
    return line.toLower() == '[' + section.toLower() + ']';
}

} // namespace detail

// Whether a write of section/key=value changed nothing but the key's line:
// `after` is `before` with one line replaced by the key's, or with the key's
// line (after its section header, when the section is new) added in one place.
// Every other line is kept byte for byte; the last line of a file that did not
// end with a line end may gain one.
inline bool keepsOtherLines(const QByteArray& before, const QByteArray& after,
                            const QByteArray& section, const QByteArray& key,
                            const QByteArray& value) {
    if (before.startsWith("\xEF\xBB\xBF") != after.startsWith("\xEF\xBB\xBF"))
        return false;
    const QList<QByteArray> b = detail::linesOf(before), a = detail::linesOf(after);
    const bool openEnd = !before.isEmpty() && !before.endsWith('\n');
    const auto same = [&](qsizetype i, qsizetype j) {
        return b[i] == a[j] || (openEnd && i == b.size() - 1 && a[j] == b[i] + '\r');
    };
    // Replaced: same count, and the one line that differs was the key's and sets it.
    if (a.size() == b.size()) {
        qsizetype changed = 0;
        for (qsizetype i = 0; i < b.size(); ++i)
            if (!same(i, i)) {
                if (!detail::isKeyLine(b[i], key) || !detail::isKeyLine(a[i], key, &value))
                    return false;
                ++changed;
            }
        return changed <= 1;
    }
    // Added: one line, or a header and its line, somewhere.
    const qsizetype added = a.size() - b.size();
    if (added != 1 && added != 2)
        return false;
    for (qsizetype at = 0; at <= b.size(); ++at) {
        bool kept = true;
        for (qsizetype i = 0; i < b.size() && kept; ++i)
            kept = same(i, i < at ? i : i + added);
        if (!kept)
            continue;
        if (detail::isKeyLine(a[at + added - 1], key, &value) &&
            (added == 1 || detail::isHeader(a[at], section)))
            return true;
    }
    return false;
}

// Any bytes as a settings file: reading never fails, a write keeps every
// other line and the written value reads back.
inline void checkProfile(const QByteArray& contents, const QString& path) {
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    const auto bytes = [&path] {
        QFile file(path);
        require(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    platform::Profile profile(path);
    (void)profile.readString("Config", "Path", "");
    (void)profile.readInteger("Config", "Alarm");
    profile.writeString("Config", "Alarm", "0");
    const QByteArray first = bytes();
    require(keepsOtherLines(contents, first, "Config", "Alarm", "0"));
    require(profile.readInteger("Config", "Alarm") == 0);
    profile.writeString("Config", "Tray", "1");
    require(keepsOtherLines(first, bytes(), "Config", "Tray", "1"));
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
