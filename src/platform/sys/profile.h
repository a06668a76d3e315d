#pragma once
// A private profile (INI) file read and written one key at a time, with the
// classic semantics: section and key names match without regard to case,
// blanks and one pair of enclosing quotes are dropped from a value, values are
// cut at 2047 characters, the file, section or key is created on the first write
// that needs it, and every other line of the file is kept byte for byte.
#include <QString>
#include <optional>

namespace lembrix::platform {

class Profile {
public:
    explicit Profile(QString filePath);
    QString filePath() const { return path_; }

    // Never fails: a missing file, section or key gives the default.
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // Decimal, "0x", "0X" or "$" hexadecimal, leading blanks and a sign; nullopt otherwise.
    std::optional<long long> readInteger(const QString& section, const QString& key) const;
    // Throws IoError naming the file when it cannot be written.
    void writeString(const QString& section, const QString& key, const QString& value);

private:
    QString path_;
};

// Where a bare profile file name lives: $XDG_CONFIG_HOME, else ~/.config.
QString windowsDirectory();

} // namespace lembrix::platform
