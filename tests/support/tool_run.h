#pragma once
// A program run as the user runs it, to its end, with what it printed.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace lembrix::test {

struct ToolRun {
    int code; // the exit status; -1 when the program crashed or did not end in time
    QString out, err;
};

// Runs the program with the arguments, in this process's environment plus
// `extra`, for at most a minute.
ToolRun runProgram(const QString& program, const QStringList& args,
                   const QProcessEnvironment& extra = {});

// lembrix-db, as CTest names it in LEMBRIX_DB_TOOL.
QString dbTool();

} // namespace lembrix::test
