// The commands of lembrix-db: creates, checks and lists the appointment table
// file, brings appointments in and out as iCalendar or CSV, and keeps it in
// step with a CalDAV calendar.
#include "db_tool.h"
#include "platform/db/cursor.h"
#include "platform/db/table_check.h"
#include "platform/errors.h"
#include "platform/sys/formats.h"
#include "platform/sys/whole_file.h"
#include "platform/sys/keyring/keyring.h"
#include "store/compromisso_table.h"
#include "store/exchange/csv.h"
#include "store/exchange/icalendar.h"
#include "sync/dav.h"
#include "sync/password.h"
#include "sync/sync_run.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <sys/prctl.h>
#include <functional>

using namespace lembrix;
using namespace lembrix::store::exchange;

namespace {

// Built at the first call and shared by all commands. Its text is buffered, so code that goes on
// to write to err() flushes this one first where the order matters.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// Returns 2, the exit code for a wrong command line; a command that was understood but failed
// gives 1.
int usage() {
    err() << "usage: lembrix-db create DIR   create an empty lembrix.db in DIR\n"
             "       lembrix-db check DIR    check that DIR/lembrix.db is a sound Lembrix table\n"
             "       lembrix-db list DIR     list the appointments in key order\n"
             "       lembrix-db export DIR FILE.ics [--from D --to D]\n"
             "       lembrix-db import DIR FILE.ics [--from D --to D]\n"
             "       lembrix-db export-csv DIR FILE.csv [--from D --to D]\n"
             "       lembrix-db import-csv DIR FILE.csv\n"
             "       lembrix-db sync DIR URL [--user NAME] [--password-file FILE | "
             "--password-stdin]\n"
             "                               [--calendar NAME] [--force-delete] [--status]\n"
             "       lembrix-db calendars URL [--user NAME] [--password-file FILE |\n"
             "                                --password-stdin] [--create NAME] [--status]\n"
             "  D is a day as d/m/yyyy or yyyy-mm-dd. Export writes the days from --from to\n"
             "  --to; import repeats recurring events over those days (default: the next\n"
             "  twelve months). An appointment whose day and time are taken is skipped,\n"
             "  and so is an all-day event.\n"
             "  Sync makes the table and the CalDAV calendar at URL (or the one found from a\n"
             "  server or account address) hold the same appointments. The password comes\n"
             "  from --password-file or the standard input (--password-stdin), else\n"
             "  LEMBRIX_SYNC_PASSWORD, else the desktop's keyring, else the terminal.\n"
             "  Calendars lists the account's calendars, one a line: name, tab, address;\n"
             "  --create makes one more. --status ends the output with \"status: WORD\".\n";
    return 2;
}

// A usage mistake: the tool says what and shows how it is used.
struct UsageError {
    QString message;
};

// The patterns only settle which layout is meant; whether the day exists is left to QDate.
// "5/3/2024" is 5 March, while "31/2/2024" fits the second pattern but yields an invalid date and
// so the error.
QDate dayArgument(const QString& text) {
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dmy(QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d{4}$"));
    QDate day;
    if (iso.match(text).hasMatch())
        day = QDate::fromString(text, Qt::ISODate);
    else if (dmy.match(text).hasMatch())
        day = QDate::fromString(text, QStringLiteral("d/M/yyyy"));
    if (!day.isValid())
        throw UsageError{QStringLiteral("'%1' is not a day (d/m/yyyy or yyyy-mm-dd)").arg(text)};
    return day;
}

// The days named by --from and --to; `from` and `to` keep what they hold when absent.
void readWindow(const QStringList& options, QDate& from, QDate& to) {
    // Options come as name and value, hence the step of two; a name left alone at the end is a
    // mistake. When a name is given twice, the later value stands.
    for (qsizetype i = 0; i < options.size(); i += 2) {
        if (i + 1 >= options.size())
            throw UsageError{QStringLiteral("%1 needs a day").arg(options[i])};
        if (options[i] == QLatin1String("--from"))
            from = dayArgument(options[i + 1]);
        else if (options[i] == QLatin1String("--to"))
            to = dayArgument(options[i + 1]);
        else
            throw UsageError{QStringLiteral("unknown option %1").arg(options[i])};
    }
    // Compared only when both ends are known. Equal days pass and make a window of one day.
    if (from.isValid() && to.isValid() && from > to)
        throw UsageError{QStringLiteral("--from comes after --to")};
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("%1: %2").arg(path, f.errorString()));
    return f.readAll();
}

// Whole or not at all: a disk that is full keeps the old file as it was.
void writeFile(const QString& path, const QByteArray& data) {
    platform::writeWholeFile(path, data);
}

// "1 appointment", "2 appointments".
QString counted(qsizetype n, const char* one, const char* many) {
    // Only 1 takes the singular, so nothing added reads "0 appointments".
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

int exportTo(bool ics, const QString& dir, const QString& file, const QStringList& options) {
    // Both days start invalid and stay so when their option is absent.
    QDate from, to;
    readWindow(options, from, to);
    // The table is read before the file is written, so a table that can't be read leaves an
    // existing file untouched.
    const std::vector<Appointment> appointments = readAppointments(dir, from, to);
    writeFile(file, ics ? writeICalendar(appointments, QDateTime::currentDateTimeUtc())
                        : writeCsv(appointments));
    out() << "exported " << counted(qsizetype(appointments.size()), "appointment", "appointments")
          << " to " << file << "\n";
    return 0;
}

// What an import did, in a few lines: what was added, what was left out and
// why, what the repeating events gave, and what of the file the table cannot hold.
QString summary(const Parsed& parsed, const ImportResult& result, const QDate& from,
                const QDate& to, const QString& file) {
    QString said = QStringLiteral("imported %1 from %2\n")
                       .arg(counted(result.added, "appointment", "appointments"), file);
    // The reasons are gathered first so that they share one line, and that line appears only if
    // there is a reason.
    QStringList skipped;
    if (!result.skipped.isEmpty())
        skipped << counted(result.skipped.size(),
                           "appointment whose day and time were already taken",
                           "appointments whose day and time were already taken");
    if (parsed.allDay)
        skipped << counted(parsed.allDay, "all-day event", "all-day events");
    if (parsed.unusable)
        skipped << counted(parsed.unusable, "event that cannot be used",
                           "events that cannot be used");
    if (parsed.cancelled)
        skipped << counted(parsed.cancelled, "cancelled event", "cancelled events");
    if (!skipped.isEmpty())
        said += QStringLiteral("  skipped: %1\n").arg(skipped.join(QStringLiteral(", ")));
    if (parsed.repeating) {
        // Counted from what the parser produced, not from what was added. An event falling on four
        // days of the window reads "1 event expanded into 4 appointments" even if one of those was
        // skipped as taken.
        const auto occurrences =
            std::count_if(parsed.appointments.begin(), parsed.appointments.end(),
                          [](const Incoming& in) { return in.repeating; });
        said += QStringLiteral("  repeating: %1 expanded into %2 from %3 to %4\n")
                    .arg(counted(parsed.repeating, "event", "events"),
                         counted(occurrences, "appointment", "appointments"), dayText(from),
                         dayText(to));
    }
    if (parsed.alarms)
        said += QStringLiteral("  not carried over: %1 (VALARM) in the file; each "
                               "appointment is reminded at its own time\n")
                    .arg(counted(parsed.alarms, "alarm", "alarms"));
    return said;
}

int importFrom(bool ics, const QString& dir, const QString& file, const QStringList& options) {
    // Set before readWindow(), which replaces only the ends that were given. From 5/3/2024 the
    // window runs to 4/3/2025, twelve months with both ends included; --from alone leaves that
    // last day where it is.
    QDate from = QDate::currentDate();
    QDate to = from.addMonths(12).addDays(-1);
    if (!ics && !options.isEmpty())
        throw UsageError{QStringLiteral("import-csv takes no options")};
    readWindow(options, from, to);
    const QByteArray data = readFile(file);
    Parsed parsed;
    try {
        // The whole file is parsed before addAppointments() is called, which is what makes
        // "nothing imported" true in the message below.
        parsed = ics ? readICalendar(data, from, to) : readCsv(data);
    } catch (const ExchangeError& e) {
        throw ExchangeError(QStringLiteral("%1: %2; nothing imported").arg(file, e.message()));
    }
    const ImportResult result = addAppointments(dir, parsed.appointments);
    // What the parser had to say comes first, then each skipped appointment, and the totals last.
    for (const QString& note : parsed.notes)
        out() << file << ": " << note << "\n";
    for (const QString& skipped : result.skipped)
        out() << file << ": " << skipped << "\n";
    out() << summary(parsed, result, from, to, file);
    return 0;
}

// The address as typed, less a password written in it, whatever its shape:
// from the first colon of what stands for the user up to the last "@" goes.
QString withoutPassword(const QString& address) {
    const qsizetype at = address.lastIndexOf('@');
    if (at < 0)
        return address;
    // Looked for only before the "@", so a "//" later in the address isn't taken for the scheme's.
    const qsizetype scheme = address.left(at).indexOf(QLatin1String("//"));
    // Starting past the slashes keeps the colon of "https:" from being taken for the one before
    // the password.
    const qsizetype from = scheme < 0 ? 0 : scheme + 2;
    const qsizetype colon = address.indexOf(':', from);
    // A colon after the "@" belongs to a port, as in "user@host:8443", and the address stays as it
    // is.
    if (colon < 0 || colon > at)
        return address;
    return address.left(colon) + address.mid(at);
}

// The run's time limit: LEMBRIX_SYNC_TIME_LIMIT seconds, else five minutes.
std::chrono::seconds timeLimit() {
    bool number = false;
    const int seconds = qEnvironmentVariableIntValue("LEMBRIX_SYNC_TIME_LIMIT", &number);
    // `number` is false both for an unset variable and for one that holds no number, so this test
    // tells them apart: unset gives the default, while "abc", "0" or an empty value is a usage
    // mistake.
    if (!qEnvironmentVariableIsSet("LEMBRIX_SYNC_TIME_LIMIT"))
        return std::chrono::minutes(5);
    if (!number || seconds <= 0)
        throw UsageError{QStringLiteral("LEMBRIX_SYNC_TIME_LIMIT is a number of seconds")};
    return std::chrono::seconds(seconds);
}

// The password is in this process's memory from here on: no core file and no
// debugger of the same user gets at it.
void keepOutOfCoreFiles() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

// What sync and calendars are told on their command lines.
struct ServerOptions {
    // Holds no user name or password once serverOptions() is done with it; the name moves to
    // `credentials`.
    QUrl url;
    // An empty user means that no password is looked for.
    sync::Credentials credentials;
    // Where the password is to come from, not the password.
    sync::PasswordSource password;
    QString calendar;
    // The name of a calendar to make; empty when none is asked for.
    QString create;
    bool forceDelete = false;
    bool status = false;
};

// Reads the command line of both sync and calendars. `allowed` holds the options of the command at
// hand, so an option of the other one is refused as unknown.
ServerOptions serverOptions(const QString& address, const QStringList& options,
                            const QStringList& allowed) {
    ServerOptions o;
    o.url = QUrl(address, QUrl::StrictMode);
    if (!o.url.isValid() || o.url.host().isEmpty())
        throw UsageError{
            QStringLiteral("'%1' is not a server address%2")
                .arg(
                    withoutPassword(address),
                    address.contains(QLatin1String("://"))
                        ? QString()
                        : QStringLiteral("; write it with https:// (or http:// on this machine)"))};
    // The message leaves the address out, since a password is written in it.
    if (!o.url.password().isEmpty())
        throw UsageError{QStringLiteral("put no password in the address; give --password-file "
                                        "or set LEMBRIX_SYNC_PASSWORD")};
    // The name in the address is only a starting value, which --user replaces in the loop below.
    // It has to be taken before the next line strips it from the address.
    o.credentials.user = o.url.userName();
    o.url.setUserInfo(QString());
    for (qsizetype i = 0; i < options.size(); i += 2) {
        const QString& option = options[i];
        if (!allowed.contains(option))
            throw UsageError{QStringLiteral("unknown option %1").arg(option)};
        const bool flag = option == QLatin1String("--force-delete") ||
                          option == QLatin1String("--password-stdin") ||
                          option == QLatin1String("--status");
        if (flag) {
            // The three flags share these lines, so each keeps its earlier value; otherwise a
            // later flag would switch off one already seen.
            o.forceDelete = o.forceDelete || option == QLatin1String("--force-delete");
            o.password.standardInput =
                o.password.standardInput || option == QLatin1String("--password-stdin");
            o.status = o.status || option == QLatin1String("--status");
            // A flag has no value, so it moves on by one place in all: at 2 this gives 1, and the
            // loop's step makes it 3. At 0 it passes through -1, which the signed index allows.
            --i;
            continue;
        }
        if (i + 1 >= options.size())
            throw UsageError{QStringLiteral("%1 needs a value").arg(option)};
        // No final else is needed: the options the two callers allow are either flags, handled
        // above, or named here.
        if (option == QLatin1String("--user"))
            o.credentials.user = options[i + 1];
        else if (option == QLatin1String("--password-file"))
            o.password.file = options[i + 1];
        else if (option == QLatin1String("--calendar"))
            o.calendar = options[i + 1];
        else if (option == QLatin1String("--create"))
            o.create = options[i + 1];
    }
    // Checked after the loop, because --user may come later than the password option that needs
    // it.
    if (o.credentials.user.isEmpty() && (!o.password.file.isEmpty() || o.password.standardInput))
        throw UsageError{QStringLiteral("%1 needs --user")
                             .arg(o.password.standardInput ? QStringLiteral("--password-stdin")
                                                           : QStringLiteral("--password-file"))};
    if (!o.password.file.isEmpty() && o.password.standardInput)
        throw UsageError{QStringLiteral("give --password-file or --password-stdin, not both")};
    return o;
}

void readPassword(ServerOptions& o) {
    // Without a user the server is approached with no password, and neither the keyring nor the
    // terminal is asked.
    if (o.credentials.user.isEmpty())
        return;
    platform::SecretServiceKeyring keyring;
    o.credentials.password = sync::readPassword(o.password, o.credentials.user, o.url, &keyring);
}

// The last line of a run that the program reads: how it ended, in one word.
QString statusWord(sync::SyncError::Reason reason) {
    using Reason = sync::SyncError::Reason;
    // There is no default, so a compiler that warns about unhandled values can point here when a
    // reason is added. Other leaves the switch and gets the same word withStatus() uses for errors
    // of other kinds.
    switch (reason) {
    case Reason::HostNotFound:
        return QStringLiteral("host-not-found");
    case Reason::Unreachable:
        return QStringLiteral("unreachable");
    case Reason::Certificate:
        return QStringLiteral("certificate");
    case Reason::Unauthorized:
        return QStringLiteral("unauthorized");
    case Reason::NoCalendar:
        return QStringLiteral("no-calendar");
    case Reason::MassDeletion:
        return QStringLiteral("mass-deletion");
    case Reason::Other:
        break;
    }
    return QStringLiteral("failed");
}

// Runs `command`, and with --status ends its output with "status: WORD".
int withStatus(bool status, const std::function<int(QString& word)>& command) {
    // The command receives the word by reference and sets it before it returns. An exception takes
    // the word from the catch blocks instead.
    QString word = QStringLiteral("failed");
    try {
        const int code = command(word);
        if (status)
            out() << "status: " << word << "\n";
        return code;
    } catch (const sync::SyncError& e) {
        if (status) {
            out() << "status: " << statusWord(e.reason()) << "\n";
            // The exception still has to reach dbTool(), which writes its message to the other
            // stream; flushing here puts the status out before that message.
            out().flush();
        }
        // Passed on unchanged, so --status adds a line but alters neither the message nor the exit
        // code.
        throw;
    } catch (...) {
        if (status) {
            out() << "status: failed\n";
            out().flush();
        }
        throw;
    }
}

int syncWith(const QString& dir, const QString& address, const QStringList& options,
             sync::Checkpoints* checkpoints) {
    // Parsed outside withStatus(), which needs the parsed --status to begin with. A mistake found
    // here therefore ends with the usage text and no status line.
    ServerOptions given = serverOptions(address, options,
                                        {"--user", "--password-file", "--password-stdin",
                                         "--calendar", "--force-delete", "--status"});
    return withStatus(given.status, [&](QString& word) {
        // Has to come before the password is read, so that at no time is it in memory while core
        // files are still possible.
        keepOutOfCoreFiles();
        sync::SyncOptions o;
        o.dir = dir;
        o.timeLimit = timeLimit();
        o.url = given.url;
        o.calendar = given.calendar;
        o.forceDelete = given.forceDelete;
        // The same twelve months that an import takes by default, counted from today.
        o.from = QDate::currentDate();
        o.to = o.from.addMonths(12).addDays(-1);
        readPassword(given);
        o.credentials = given.credentials;
        // Blanked only after `o` has its own copy, which runSync() needs; that copy is blanked
        // once the run has returned.
        given.credentials.password.fill('\0');
        sync::RunSummary summary;
        const int code = sync::runSync(o, out(), checkpoints, &summary);
        o.credentials.password.fill('\0');
        // A run that returns a code other than 0 without throwing is "refused". Conflicts add a
        // second word whatever the code, so a good run with two of them ends in "status: ok
        // conflict".
        word = code == 0 ? QStringLiteral("ok") : QStringLiteral("refused");
        if (summary.conflicts > 0)
            word += QStringLiteral(" conflict");
        return code;
    });
}

// One line per calendar of the account: its name, a tab, its address; and,
// where new calendars can be asked for, a last line "home", a tab, where.
int calendarsAt(const QString& address, const QStringList& options) {
    ServerOptions given =
        serverOptions(address, options,
                      {"--user", "--password-file", "--password-stdin", "--create", "--status"});
    return withStatus(given.status, [&](QString& word) {
        keepOutOfCoreFiles();
        readPassword(given);
        // The time limit starts here, after the password has been read, so time spent typing it at
        // the terminal isn't taken from the run.
        sync::Http http(given.url, given.credentials, QDeadlineTimer(timeLimit()));
        given.credentials.password.fill('\0');
        sync::Dav dav(http);
        sync::Account account = dav.account(given.url);
        if (!given.create.isEmpty()) {
            // An empty home means that the address led to a calendar itself, which leaves no place
            // to make another.
            if (account.home.isEmpty())
                throw sync::SyncError(QStringLiteral("%1 is a calendar, not an account: no "
                                                     "calendar can be made there")
                                          .arg(sync::shown(given.url)));
            // Added to the list so that the new calendar is printed with the others, and so that
            // an account that had none no longer counts as empty.
            account.calendars.push_back(dav.makeCalendar(account.home, given.create));
        }
        // Tab and line break separate the fields and the calendars, so a name holding one would
        // read as two. The text is taken by value, which leaves the calendar's own name as it was.
        const auto oneLine = [](QString text) {
            return text.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
        };
        for (const sync::CalendarInfo& c : account.calendars)
            out() << oneLine(c.name) << '\t' << sync::shown(c.url) << '\n';
        if (!account.home.isEmpty())
            out() << "home\t" << sync::shown(account.home) << '\n';
        // An account without calendars is no exception but still gives exit code 1. Its "home"
        // line, if there is one, has been printed by then.
        word = account.calendars.empty() ? QStringLiteral("no-calendar") : QStringLiteral("ok");
        return account.calendars.empty() ? 1 : 0;
    });
}

int create(const QString& dir) {
    store::createCompromissoTable(dir);
    out() << "created " << db::tableFilePath(store::compromissoTable(), dir) << "\n";
    return 0;
}

int check(const QString& dir) {
    const QString path = db::tableFilePath(store::compromissoTable(), dir);
    // The rows are tried only if the file itself passes, so the problems listed come from one of
    // the two checks, never from both.
    QStringList problems = db::checkTableFile(store::compromissoTable(), dir);
    // Sound means whole to SQLite and every row readable and exportable as it stands.
    if (problems.isEmpty())
        problems = unexportableRows(dir);
    if (!problems.isEmpty()) {
        // The findings are this command's result, so they go to the standard output; the exit code
        // 1 is what tells a script about the damage.
        out() << path << ": the Lembrix table is damaged\n";
        for (const QString& p : problems)
            out() << "  " << p << "\n";
        return 1;
    }
    out() << path << ": a sound Lembrix table\n";
    return 0;
}

int list(const QString& dir) {
    // The Brazilian formats are fixed here, so the listing doesn't follow the language of the
    // machine.
    db::Cursor table(store::compromissoTable(), platform::FormatSettings::brazilianPortuguese());
    table.setDirectory(dir);
    table.open();
    // hasRecord() covers the empty table, which prints nothing and still returns 0; after that
    // next() says whether another row follows.
    for (bool more = table.hasRecord(); more; more = table.next())
        out() << table.fieldText(store::field::Data) << ' ' << table.fieldText(store::field::Hora)
              << ' ' << table.fieldText(store::field::Descricao) << '\n';
    return 0;
}

} // namespace

// Turns the arguments into one command and its outcome into an exit code: 2 for a wrong command
// line, 1 for an error that was caught, otherwise what the command returned. Only sync makes use
// of `checkpoints`.
int lembrix::dbTool(const QStringList& args, sync::Checkpoints* checkpoints) {
    if (args.size() < 2)
        return usage();
    const QString& command = args[0];
    // For calendars this second argument is the server's address, not a directory.
    const QString& dir = args[1];
    try {
        // create, check and list take the directory and nothing more; with a further argument they
        // match nothing below and end in the usage text. calendars is kept out because it is
        // complete with two arguments yet may have options after them.
        if (args.size() == 2 && command != QLatin1String("calendars")) {
            if (command == QLatin1String("create"))
                return create(dir);
            if (command == QLatin1String("check"))
                return check(dir);
            if (command == QLatin1String("list"))
                return list(dir);
            return usage();
        }
        if (command == QLatin1String("calendars"))
            return calendarsAt(dir, args.mid(2));
        // At least three arguments are certain here, as the shorter calls have all returned. For
        // sync this one is the address of the calendar.
        const QString& file = args[2];
        const QStringList options = args.mid(3);
        if (command == QLatin1String("export") || command == QLatin1String("export-csv"))
            return exportTo(command == QLatin1String("export"), dir, file, options);
        if (command == QLatin1String("import") || command == QLatin1String("import-csv"))
            return importFrom(command == QLatin1String("import"), dir, file, options);
        if (command == QLatin1String("sync"))
            return syncWith(dir, file, options, checkpoints);
    } catch (const UsageError& e) {
        // UsageError is a plain struct with its own handler: the mistake is named first and the
        // usage text follows, with exit code 2.
        err() << "lembrix-db: " << e.message << "\n";
        return usage();
    } catch (const Error& e) {
        // Puts out what the command had already reported, so that the error message comes after it
        // when both streams go to one terminal.
        out().flush();
        err() << "lembrix-db: " << e.message() << "\n";
        return 1;
    }
    return usage();
}
