#pragma once
// A private profile (INI) file read and written one key at a time, with the
// classic semantics: section and key names match without regard to case, and
// with the blanks around them dropped; blanks and one pair of enclosing quotes
// are dropped from a value; values are cut at 2047 characters; the file, section
// or key is created on the first write that needs it, and every other line of
// the file is kept byte for byte. When a section or a key appears twice, the
// first one is read and written. Lines starting with ";" are comments. The file
// is read as bytes, names and values as UTF-8.
#include <QString>
#include <optional>

namespace lembrix::platform {

class Profile {
public:
    explicit Profile(QString filePath);
    QString filePath() const { return path_; }

    // Never fails: a missing or unreadable file, section or key gives the default.
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // Decimal, "0x", "0X" or "$" hexadecimal, leading blanks and a sign; nullopt otherwise.
    std::optional<long long> readInteger(const QString& section, const QString& key) const;
    // Replaces the value of the key, or adds the key at the end of its section, or
    // adds the section with the key at the end of the file. The file is replaced
    // whole (platform/sys/whole_file), so it is either as before or fully
    // written, also on a full disk. Throws IoError naming the file when it
    // cannot be read, WriteError (whose diskFull() tells a full disk) when it
    // cannot be written. Throws std::invalid_argument for an empty name, a
    // line break in a name or value, "=" in a key or "]" in a section name.
    void writeString(const QString& section, const QString& key, const QString& value);

private:
    QString path_;
};

// Where a bare profile file name lives: $XDG_CONFIG_HOME when set and not empty,
// else $HOME/.config. A write creates it when missing.
QString windowsDirectory();
// Where what a program keeps between its runs lives: $XDG_STATE_HOME when set
// and not empty, else $HOME/.local/state.
QString stateDirectory();

} // namespace lembrix::platform
