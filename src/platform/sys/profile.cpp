#include "platform/sys/profile.h"

#include "platform/errors.h"
#include "platform/sys/whole_file.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <stdexcept>

namespace lembrix::platform {

namespace {

// A value longer than this many characters is cut there, as the profile
// functions' 2048-character buffer did.
constexpr qsizetype maxValueLength = 2047;

const QByteArrayView utf8Bom("\xEF\xBB\xBF");

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

QByteArrayView trimmed(QByteArrayView v) {
    qsizetype b = 0, e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

// The bytes of a line as text. Only the file's first bytes can be a
// byte-order mark: further on U+FEFF is part of the line, a name that differs
// (QString::fromUtf8 would drop it from the start of any text). Stateless: a
// sequence cut short at the end of the name is a character that differs, not
// one the decoder waits to complete ("alarm\xD8" is no "Alarm").
QString textOf(QByteArrayView raw) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                    QStringDecoder::Flag::Stateless);
    return decode(raw);
}

bool sameName(QByteArrayView raw, const QString& name) {
    return textOf(trimmed(raw)).compare(name, Qt::CaseInsensitive) == 0;
}

// Where the first matching section and its first matching key sit in the file.
struct Location {
    bool sectionFound = false;
    // Just after the section's last non-blank line (its header when it has none).
    qsizetype appendAt = 0;
    // The key line, without its line end.
    qsizetype keyBegin = -1, keyEnd = -1;
    // Views into the bytes given to locate, which must outlive the Location.
    QByteArrayView keyName, value;

    bool keyFound() const { return keyBegin >= 0; }
};

// Stops at the first header after the matching section, whatever its name, so a key that stands
// only in a second section of the same name counts as missing.
Location locate(QByteArrayView data, const QString& section, const QString& key) {
    Location at;
    bool inSection = false;
    // Left in place, the mark would keep a header on the first line from starting with "[".
    qsizetype pos = data.startsWith(utf8Bom) ? utf8Bom.size() : 0;
    while (pos < data.size()) {
        qsizetype newline = data.indexOf('\n', pos);
        const qsizetype next = newline < 0 ? data.size() : newline + 1;
        qsizetype end = newline < 0 ? data.size() : newline;
        // Keeps the carriage return out of keyEnd, so a replaced line retains its own line end.
        if (end > pos && data[end - 1] == '\r')
            --end;
        const QByteArrayView line = data.sliced(pos, end - pos);
        const QByteArrayView text = trimmed(line);

        if (text.startsWith('[')) {
            // Text after the last "]" is ignored: "[Main] ; note" is the section Main. Without any
            // "]" the line is treated as an ordinary one.
            const qsizetype close = text.lastIndexOf(']');
            if (close > 0) {
                if (inSection)
                    break;
                if (sameName(text.sliced(1, close - 1), section)) {
                    inSection = at.sectionFound = true;
                    at.appendAt = next;
                }
                pos = next;
                continue;
            }
        }
        if (inSection && !text.isEmpty()) {
            // Comments count too, blank lines do not: in "[A]\nx=1\n\n[B]\n" appendAt ends at 8,
            // so a new key lands before the blank line that separates the sections.
            at.appendAt = next;
            // The first "=" splits the line, so "a=b=c" has the value "b=c".
            const qsizetype eq = text.indexOf('=');
            if (!text.startsWith(';') && eq >= 0 && sameName(text.first(eq), key)) {
                at.keyBegin = pos;
                at.keyEnd = end;
                at.keyName = trimmed(text.first(eq));
                at.value = trimmed(text.sliced(eq + 1));
                break;
            }
        }
        pos = next;
    }
    return at;
}

// Counts a surrogate pair as one character and never splits it, so the result may hold more than
// 2047 UTF-16 units.
QString cutToMaxLength(QString s) {
    qsizetype i = 0;
    for (qsizetype count = 0; i < s.size() && count < maxValueLength; ++count)
        i += s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate() ? 2 : 1;
    s.truncate(i);
    return s;
}

QString valueText(QByteArrayView raw) {
    QString v = textOf(raw);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    return cutToMaxLength(std::move(v));
}

// The line end of the file's first line, for the lines we add.
QByteArray lineEnd(QByteArrayView data) {
    const qsizetype newline = data.indexOf('\n');
    return newline > 0 && data[newline - 1] == '\r' ? "\r\n" : "\n";
}

// Empty data, or a byte order mark alone, needs no line end before the first added line.
bool endsLine(QByteArrayView data) {
    return data.isEmpty() || data == utf8Bom || data.endsWith('\n');
}

QByteArray withValue(QByteArrayView data, const QString& section, const QString& key,
                     const QString& value) {
    const Location at = locate(data, section, key);
    const QByteArray eol = lineEnd(data);
    QByteArray out;
    out.reserve(data.size() + key.size() + value.size() + section.size() + 8);
    if (at.keyFound()) {
        out += data.first(at.keyBegin);
        // Keeps the file's spelling of the key but drops the blanks around it and the "=": "  Key
        // = old" becomes "Key=new".
        out += at.keyName;
        out += '=';
        out += value.toUtf8();
        out += data.sliced(at.keyEnd);
    } else if (at.sectionFound) {
        const QByteArrayView before = data.first(at.appendAt);
        out += before;
        if (!endsLine(before))
            out += eol;
        out += key.toUtf8() + '=' + value.toUtf8() + eol;
        out += data.sliced(at.appendAt);
    } else {
        out += data;
        if (!endsLine(data))
            out += eol;
        out += '[' + section.toUtf8() + ']' + eol + key.toUtf8() + '=' + value.toUtf8() + eol;
    }
    return out;
}

bool isDigit(QChar c, int base) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') ||
           (base == 16 && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')));
}

// Leading blanks, a sign, then decimal digits or "$", "0x" or "0X" and hex digits.
std::optional<long long> integerValue(QStringView text) {
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    // The sign comes before the prefix: "-$1F" gives -31.
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.sliced(1);
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        text = text.sliced(1);
    } else if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text = text.sliced(2);
    }
    // toLongLong would accept blanks and a sign of its own.
    if (!std::all_of(text.begin(), text.end(), [base](QChar c) { return isDigit(c, base); }))
        return std::nullopt;
    // Conversion still fails for text without digits, such as "0x" alone, which passes the check
    // above, and for overflow. A magnitude is at most 9223372036854775807, so negating it cannot
    // overflow.
    bool ok = false;
    const long long magnitude = text.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    return negative ? -magnitude : magnitude;
}

[[noreturn]] void writeFailed(const QString& path, const QString& reason) {
    throw IoError(QStringLiteral("Cannot write the settings file '%1': %2").arg(path, reason));
}

} // namespace

Profile::Profile(QString filePath) : path_(std::move(filePath)) {}

QString Profile::readString(const QString& section, const QString& key, const QString& def) const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return def;
    const QByteArray data = file.readAll();
    const Location at = locate(data, section.trimmed(), key.trimmed());
    // A key present with nothing after "=" gives an empty string, not the default.
    return at.keyFound() ? valueText(at.value) : def;
}

std::optional<long long> Profile::readInteger(const QString& section, const QString& key) const {
    return integerValue(readString(section, key, QString()));
}

void Profile::writeString(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = section.trimmed(), keyName = key.trimmed();
    const auto breaksLine = [](const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); };
    if (sectionName.isEmpty() || keyName.isEmpty() || sectionName.contains(u']') ||
        keyName.contains(u'=') || keyName.startsWith(u'[') || keyName.startsWith(u';') ||
        breaksLine(sectionName) || breaksLine(keyName) || breaksLine(value))
        throw std::invalid_argument("Profile::writeString: a name or value that no line can hold");
    const QFileInfo info(path_);
    if (info.isDir())
        writeFailed(path_, QStringLiteral("it is a directory"));

    QByteArray data;
    if (info.exists()) {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            writeFailed(path_, file.errorString());
        data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            writeFailed(path_, file.errorString());
    }

    // As XDG asks of a configuration directory that is not there yet.
    QDir().mkpath(info.absolutePath());
    try {
        writeWholeFile(path_, withValue(data, sectionName, keyName, value));
    } catch (const WriteError& e) {
        throw WriteError(QStringLiteral("Cannot write the settings file '%1': %2; it is left as "
                                        "it was")
                             .arg(path_, WriteError::reason(e.error())),
                         e.error());
    }
}

namespace {
// $`variable` when set and not empty, else `fallback` under $HOME.
QString userDirectory(const char* variable, const QString& fallback) {
    QString set = qEnvironmentVariable(variable);
    if (!set.isEmpty())
        return set;
    return QDir(qEnvironmentVariable("HOME")).filePath(fallback);
}
} // namespace

QString windowsDirectory() {
    return userDirectory("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString stateDirectory() {
    return userDirectory("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

} // namespace lembrix::platform
