/*
 * Turns the sync's settings into a SyncSetup and back. read and write go through the profile's
 * [Sync] section, where the password's place is stored as a word. fromTerminal builds a setup from
 * what a terminal sync left: address and calendar from its state database, user from an
 * environment file that names the same address. A setup counts only with an address, so the ways
 * out of fromTerminal that find none return an unconfigured one.
 */
#include "phone/sync_settings.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <sqlite3.h>

namespace lembrix::phone {

namespace {

const QString kSection = QStringLiteral("Sync");

// Inverse of passwordKept. The keyring leaves the switch by break, so the final return also covers
// a value outside the enum.
QString passwordWord(PasswordKept kept) {
    switch (kept) {
    case PasswordKept::Memory:
        return QStringLiteral("memory");
    case PasswordKept::File:
        return QStringLiteral("file");
    case PasswordKept::Keyring:
        break;
    }
    return QStringLiteral("keyring");
}

// Letter case is ignored. A missing, empty or misspelt word reads as the keyring, so a mistake in
// the file never selects the password file.
PasswordKept passwordKept(const QString& word) {
    if (word.compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0)
        return PasswordKept::Memory;
    if (word.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return PasswordKept::File;
    return PasswordKept::Keyring;
}

// KEY=value lines of a systemd environment file; quotes around the value dropped.
QString envValue(const QString& path, const QString& key) {
    QFile f(path);
    // A file that cannot be opened gives the same empty answer as an absent key.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // The '=' belongs to the prefix: a longer key that merely starts with this one does not
        // match.
        if (!line.startsWith(key + '='))
            continue;
        QString value = line.mid(key.size() + 1).trimmed();
        // The size test keeps a lone quote from counting as both opening and closing. "abc" with
        // its quotes has 5 characters, and mid(1, 3) leaves abc.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

SyncSettings::SyncSettings(const QString& windowsDirectory)
    : profile_(QDir(windowsDirectory).filePath(QStringLiteral("lembrix.ini"))) {}

SyncSetup SyncSettings::read() const {
    SyncSetup s;
    s.url = profile_.readString(kSection, QStringLiteral("Url"), QString());
    s.user = profile_.readString(kSection, QStringLiteral("User"), QString());
    s.calendar = profile_.readString(kSection, QStringLiteral("Calendar"), QString());
    const std::optional<long long> interval =
        profile_.readInteger(kSection, QStringLiteral("Interval"));
    // Compared as long long before narrowing: 4294967301 would become 5 as an int and pass for a
    // choice. A rejected value, such as 7, leaves the default of 15.
    if (interval && std::find(std::begin(kIntervalChoices), std::end(kIntervalChoices),
                              *interval) != std::end(kIntervalChoices))
        s.interval = int(*interval);
    s.password = passwordKept(profile_.readString(kSection, QStringLiteral("Password"), {}));
    return s;
}

void SyncSettings::write(const SyncSetup& s) {
    profile_.writeString(kSection, QStringLiteral("Url"), s.url);
    profile_.writeString(kSection, QStringLiteral("User"), s.user);
    profile_.writeString(kSection, QStringLiteral("Calendar"), s.calendar);
    profile_.writeString(kSection, QStringLiteral("Interval"), QString::number(s.interval));
    profile_.writeString(kSection, QStringLiteral("Password"), passwordWord(s.password));
}

// Keys that already read as empty are not written again.
void SyncSettings::forget() {
    // The address last: a cut in between leaves a setup that is still whole.
    for (const char* key : {"User", "Calendar", "Interval", "Password", "Url"})
        if (!profile_.readString(kSection, QString::fromLatin1(key), QString()).isEmpty())
            profile_.writeString(kSection, QString::fromLatin1(key), QString());
}

SyncSetup SyncSettings::fromTerminal(const QString& tableDir, const QString& windowsDirectory) {
    SyncSetup s;
    const QString state = QDir(tableDir.isEmpty() ? QDir::currentPath() : tableDir)
                              .filePath(QStringLiteral("lembrix-sync.db"));
    if (!QFileInfo::exists(state))
        return s;
    try {
        // Read only, and never created: the sync owns this file.
        db::Database db(
            QFile::encodeName(QUrl::fromLocalFile(state).toString() + QStringLiteral("?mode=ro")),
            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, 2000);
        db::Statement st(db, "SELECT name, value FROM setting WHERE name IN ('url', 'calendar')");
        while (st.step()) {
            if (st.text(0) == QLatin1String("url"))
                s.url = st.text(1);
            else
                s.calendar = st.text(1);
        }
    } catch (const Error&) {
        // A fresh setup, not s, which may hold half of the rows by now.
        return {};
    }
    if (!s.configured())
        return {};
    const QString env = QDir(windowsDirectory).filePath(QStringLiteral("lembrix/sync.env"));
    // The addresses must match character for character; otherwise the user stays empty, as the
    // environment file may belong to another server.
    if (envValue(env, QStringLiteral("LEMBRIX_SYNC_URL")) == s.url)
        s.user = envValue(env, QStringLiteral("LEMBRIX_SYNC_USER"));
    s.interval = 0; // the terminal's own timer runs it
    // Existence alone decides; without the file the default, the keyring, stands.
    if (QFileInfo::exists(passwordFilePath(windowsDirectory)))
        s.password = PasswordKept::File;
    return s;
}

QString SyncSettings::passwordFilePath(const QString& windowsDirectory) {
    return QDir(windowsDirectory).filePath(QStringLiteral("lembrix/sync-password"));
}

} // namespace lembrix::phone
