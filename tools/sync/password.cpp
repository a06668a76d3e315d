/*
 * Looks for the password in a fixed order and stops at the first source that applies: standard
 * input, file, environment variable, keyring, terminal. The first two are explicit requests, so
 * when they fail or hold nothing a SyncError is thrown and no other source is tried. A keyring
 * without a usable entry leads on to the terminal prompt. Text from input, file and terminal goes
 * through firstLine(); the other two are returned as stored.
 */
#include "sync/password.h"
#include "platform/sys/keyring/keyring.h"
#include "sync/sync_error.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace lembrix::sync {

namespace {

// Only the line end goes: "abc\r\n" gives "abc", while spaces stay, as they may belong to the
// password. Text without a line end is taken whole.
QByteArray firstLine(QByteArray text) {
    const qsizetype end = text.indexOf('\n');
    QByteArray line = end < 0 ? text : text.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    text.fill('\0');
    return line;
}

QByteArray prompt(const QString& user, const QString& host) {
    // The terminal itself, not the standard streams, so that the question works while those are
    // redirected.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        throw SyncError(QStringLiteral("no password for %1: give --password-file FILE, set "
                                       "LEMBRIX_SYNC_PASSWORD, keep it in the desktop's keyring "
                                       "(the program's \"Sincronizar com o celular\"), or run "
                                       "on a terminal")
                            .arg(user));
    const QByteArray question = QStringLiteral("Password for %1 at %2: ").arg(user, host).toUtf8();
    termios saved{};
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        // Only the echo is switched off; line editing stays as it was. TCSAFLUSH also drops what
        // was typed before the question, so that it does not end up in the password.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    [[maybe_unused]] const ssize_t shown = ::write(tty, question.constData(), question.size());
    QByteArray answer;
    char c = 0;
    // Ends at Enter, at the end of input or on an error. Enter alone gives an empty password,
    // which is returned as it is.
    while (::read(tty, &c, 1) == 1 && c != '\n')
        answer.append(c);
    c = 0;
    if (isTerminal)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so later output would go on in the line of the question.
    [[maybe_unused]] const ssize_t newline = ::write(tty, "\n", 1);
    ::close(tty);
    return firstLine(answer);
}

// A password file that others may read is no secret: refused, saying how to
// make it one.
void refuseIfOthersMayRead(const QString& file, int fd) {
    // Asks about the open descriptor, not the name, so that the file checked is the one read. Mode
    // 640 is refused for its group bit, 600 passes, and a pipe is not checked.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IRWXG | S_IRWXO)))
        throw SyncError(QStringLiteral("the password file %1 may be read by others (mode %2); "
                                       "make it yours alone with: chmod 600 %1; nothing was sent")
                            .arg(file, QString::number(st.st_mode & 0777, 8)));
}

QByteArray fromStandardInput() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw SyncError(QStringLiteral("the password cannot be read from the standard input"));
    QByteArray password = firstLine(in.readAll());
    if (password.isEmpty())
        throw SyncError(QStringLiteral("no password on the standard input; nothing was sent"));
    return password;
}

} // namespace

QByteArray readPassword(const PasswordSource& from, const QString& user, const QUrl& server,
                        platform::Keyring* keyring) {
    if (from.standardInput)
        return fromStandardInput();
    const QString& file = from.file;
    if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw SyncError(QStringLiteral("the password file %1 cannot be read (%2)")
                                .arg(file, f.errorString()));
        refuseIfOthersMayRead(file, f.handle());
        QByteArray password = firstLine(f.readAll());
        if (password.isEmpty())
            throw SyncError(QStringLiteral("the password file %1 is empty: put the password on "
                                           "its first line; nothing was sent")
                                .arg(file));
        return password;
    }
    // Being set is enough: an empty value is returned as an empty password, and neither keyring
    // nor terminal is asked.
    if (qEnvironmentVariableIsSet("LEMBRIX_SYNC_PASSWORD"))
        return qgetenv("LEMBRIX_SYNC_PASSWORD");
    if (keyring) {
        QByteArray password;
        if (keyring->read(platform::syncPasswordEntry(user, server.host(), server.port()),
                          password) == platform::Keyring::Result::Ok &&
            !password.isEmpty())
            return password;
    }
    return prompt(user, server.host());
}

} // namespace lembrix::sync
