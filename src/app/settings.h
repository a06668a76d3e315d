#pragma once
// The settings file lembrix.ini: section Config, keys Path, Alarm, Tray,
// Antecedencia.
// Nothing is cached: every call reads or writes the file.
#include "platform/sys/profile.h"

#include <QString>

namespace lembrix::app {

class Settings {
public:
    // The file lembrix.ini in the given Windows directory.
    explicit Settings(const QString& windowsDirectory);
    QString filePath() const { return profile_.filePath(); }

    // The table's directory; empty when missing.
    QString path() const;
    // Integers: zero is false, any other true; missing or not an integer is true.
    bool alarm() const;
    bool tray() const;
    // The reminder ahead, in minutes (up to a day): 0 when missing, not an
    // integer or out of range.
    int lead() const;
    // Write "1" or "0". Throw IoError naming the file when it cannot be written
    // (platform::WriteError when the write did not reach the disk); the file is
    // then as it was.
    void writeAlarm(bool on);
    void writeTray(bool on);
    // As a decimal integer; 0 only where the key is already there.
    void writeLead(int minutes);
    static constexpr int kMaxLead = 24 * 60;

private:
    bool readBool(const QString& key) const;
    platform::Profile profile_;
};

} // namespace lembrix::app
