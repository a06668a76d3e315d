// lembrix-db: creates, checks and lists the appointment table file.
#include "platform/db/cursor.h"
#include "platform/db/table_check.h"
#include "platform/errors.h"
#include "platform/sys/formats.h"
#include "store/compromisso_table.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

using namespace lembrix;

namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

int usage() {
    err() << "usage: lembrix-db create DIR   create an empty lembrix.db in DIR\n"
             "       lembrix-db check DIR    check that DIR/lembrix.db is a sound Lembrix table\n"
             "       lembrix-db list DIR     list the appointments in key order\n";
    return 2;
}

int create(const QString& dir) {
    store::createCompromissoTable(dir);
    out() << "created " << db::tableFilePath(store::compromissoTable(), dir) << "\n";
    return 0;
}

int check(const QString& dir) {
    const QString path = db::tableFilePath(store::compromissoTable(), dir);
    const QStringList problems = db::checkTableFile(store::compromissoTable(), dir);
    if (!problems.isEmpty()) {
        out() << path << ": the Lembrix table is damaged\n";
        for (const QString& p : problems)
            out() << "  " << p << "\n";
        return 1;
    }
    out() << path << ": a sound Lembrix table\n";
    return 0;
}

int list(const QString& dir) {
    db::Cursor table(store::compromissoTable(), platform::FormatSettings::brazilianPortuguese());
    table.setDirectory(dir);
    table.open();
    for (bool more = table.hasRecord(); more; more = table.next())
        out() << table.fieldText(store::field::Data) << ' ' << table.fieldText(store::field::Hora)
              << ' ' << table.fieldText(store::field::Descricao) << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2)
        return usage();
    const QString& command = args[0];
    const QString& dir = args[1];
    try {
        if (command == QLatin1String("create"))
            return create(dir);
        if (command == QLatin1String("check"))
            return check(dir);
        if (command == QLatin1String("list"))
            return list(dir);
    } catch (const Error& e) {
        out().flush();
        err() << "lembrix-db: " << e.message() << "\n";
        return 1;
    }
    return usage();
}
