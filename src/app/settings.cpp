/*
 * Turns the Config section of lembrix.ini into a path, two switches and a number of minutes, and
 * writes the last three back. Readers never hand a missing value on to the caller: each puts a
 * default in its place, so an empty file means alarm and tray on and no lead.
 */
#include "app/settings.h"

#include <QDir>

namespace lembrix::app {

namespace {
const QString section = QStringLiteral("Config");
}

Settings::Settings(const QString& windowsDirectory)
    : profile_(QDir(windowsDirectory).filePath(QStringLiteral("lembrix.ini"))) {}

QString Settings::path() const {
    return profile_.readString(section, QStringLiteral("Path"), QString());
}

bool Settings::alarm() const {
    return readBool(QStringLiteral("Alarm"));
}
bool Settings::tray() const {
    return readBool(QStringLiteral("Tray"));
}

int Settings::lead() const {
    const auto minutes = profile_.readInteger(section, QStringLiteral("Antecedencia")).value_or(0);
    // The range is checked before the conversion to int. An out-of-range value is dropped, not
    // clamped: 1440 stays 1440, but 1441 gives 0.
    return minutes >= 0 && minutes <= kMaxLead ? int(minutes) : 0;
}

void Settings::writeLead(int minutes) {
    // A file that never had a reminder ahead keeps the keys it had.
    const QString key = QStringLiteral("Antecedencia");
    const QString missing = QStringLiteral("\n"); // no value holds a line break
    // The impossible default tells a missing key from an empty one. With the key at 30, writing 0
    // stores "0".
    if (minutes == 0 && profile_.readString(section, key, missing) == missing)
        return;
    profile_.writeString(section, key, QString::number(minutes));
}

void Settings::writeAlarm(bool on) {
    profile_.writeString(section, QStringLiteral("Alarm"),
                         on ? QStringLiteral("1") : QStringLiteral("0"));
}

void Settings::writeTray(bool on) {
    profile_.writeString(section, QStringLiteral("Tray"),
                         on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool Settings::readBool(const QString& key) const {
    return profile_.readInteger(section, key).value_or(1) != 0;
}

} // namespace lembrix::app
