#pragma once
// The command line of lembrix-db, callable by the program itself and by the
// test drivers that watch a sync run.
#include <QStringList>

namespace lembrix {

namespace sync {
class Checkpoints;
}

// Runs the command that `args` name (the arguments after the program's name)
// and returns the process's exit code: 0, 1 when the command failed, 2 for a
// usage mistake. `checkpoints`, when given, is told of a sync's cut points.
// Needs a QCoreApplication.
int dbTool(const QStringList& args, sync::Checkpoints* checkpoints = nullptr);

} // namespace lembrix
