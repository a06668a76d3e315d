/*
 * Starts a program, waits for its end and hands back exit code and output as UTF-8 text. A missing
 * end or an unset tool variable also fails the running test.
 */
#include "support/tool_run.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace lembrix::test {

ToolRun runProgram(const QString& program, const QStringList& args,
                   const QProcessEnvironment& extra) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A variable in extra replaces one of the same name.
    env.insert(extra);
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool ended = p.waitForFinished(60000);
    EXPECT_TRUE(ended) << program.toStdString()
                       << " did not end: " << p.errorString().toStdString();
    if (!ended)
        p.kill();
    // exitCode() means something only after a normal exit.
    return {ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString dbTool() {
    const QString tool = qEnvironmentVariable("LEMBRIX_DB_TOOL");
    EXPECT_FALSE(tool.isEmpty()) << "LEMBRIX_DB_TOOL names no program";
    return tool;
}

} // namespace lembrix::test
