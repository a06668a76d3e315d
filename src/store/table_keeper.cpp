#include "store/table_keeper.h"

#include "platform/db/table_check.h"
#include "platform/errors.h"
#include "store/compromisso_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace lembrix::store {

namespace {

// A name beside the table that nothing holds yet.
QString freeName(const QString& dir, const QString& stem, const QDateTime& now) {
    const QString base = dir + '/' + stem + now.toString("-yyyy-MM-dd-HHmmss");
    QString name = base + ".db";
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + "-wal"); ++n)
        name = base + '-' + QString::number(n) + ".db";
    return name;
}

// Puts `from` at `to` unless something stands there already.
bool placeAt(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) // a file system without it links instead
        return false;
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

void letGo(db::Cursor& table, db::Cursor& tableAlarm) {
    if (tableAlarm.isOpen())
        tableAlarm.letGoOfFile();
    table.letGoOfFile();
}

void openAgain(db::Cursor& table, db::Cursor& tableAlarm) {
    table.openFileAgain();
    if (tableAlarm.isOpen())
        tableAlarm.openFileAgain();
}

bool soundTableAt(const QString& dir) {
    try {
        return db::checkTableFile(compromissoTable(), dir).isEmpty();
    } catch (const Error&) {
        return false;
    }
}

} // namespace

QString keepTableAtPath(db::Cursor& table, db::Cursor& tableAlarm, const QDateTime& now) {
    if (!table.isOpen() || table.fileAtPath())
        return {};
    const QString path = table.filePath();
    const QString dir = QFileInfo(path).absolutePath();
    const QString shown = QDir::toNativeSeparators(path);
    // The copy is made while the old file is still open: it is all there is.
    const QString copy = freeName(dir, QStringLiteral("lembrix"), now);
    table.copyFileTo(copy);
    // The old file's log and shared memory still stand beside the path; they
    // go with the last connection that lets go of the old file.
    letGo(table, tableAlarm);
    // A log the old file's last connection could not fold back (a full disk)
    // must not be read as the log of the file put back.
    if (!QFileInfo::exists(path)) {
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
    }

    if (placeAt(copy, path)) {
        openAgain(table, tableAlarm);
        return QStringLiteral("O arquivo da tabela de compromissos %1 foi removido ou movido "
                              "por outro programa. A tabela foi gravada de novo nesse lugar, "
                              "com todos os compromissos.")
            .arg(shown);
    }
    if (soundTableAt(dir)) {
        openAgain(table, tableAlarm);
        return QStringLiteral("O arquivo da tabela de compromissos %1 foi substituído por outra "
                              "tabela, que passa a ser usada. Os compromissos da tabela anterior "
                              "foram guardados em %2.")
            .arg(shown, QDir::toNativeSeparators(copy));
    }
    // Something that is no table stands at the path: it is moved aside.
    const QString aside = freeName(dir, QStringLiteral("lembrix-outro"), now);
    if (!placeAt(path, aside) || !placeAt(copy, path)) {
        for (db::Cursor* cursor : {&table, &tableAlarm}) {
            try {
                cursor->openFileAgain(); // fails, and leaves the cursor closed
            } catch (const Error&) {
            }
        }
        throw EngineError(
            QStringLiteral("Cannot put table %1 back: %2 stands there").arg(copy, path),
            EngineError::Cause::Moved);
    }
    openAgain(table, tableAlarm);
    return QStringLiteral("O arquivo da tabela de compromissos %1 foi substituído por outro "
                          "arquivo, guardado em %2. A tabela foi gravada de novo em %1, com "
                          "todos os compromissos.")
        .arg(shown, QDir::toNativeSeparators(aside));
}

} // namespace lembrix::store
