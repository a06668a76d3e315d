// lembrix-launch: starts the program the way the desktop menu and the session's
// autostart do. The program opens its table and never creates one; started
// from the menu its working directory is the home directory, where no table
// lives. So, when the settings name no table directory, the launcher runs the
// program in the user's data directory ($XDG_DATA_HOME/lembrix, else
// ~/.local/share/lembrix) and creates an empty table there the first time. A
// Path in the settings is left to the program, which opens the table there.
//
// Started from the menu, the program shows its window; only the session's
// start (--autostart, from the autostart entry) leaves "Iniciar Minimizado"
// to keep it in the tray.
#include "app/settings.h"
#include "platform/db/table_def.h"
#include "platform/sys/profile.h"
#include "store/compromisso_table.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <unistd.h>

using namespace lembrix;

namespace {

QString dataDirectory() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = xdg.isEmpty() ? QDir::home().filePath(".local/share") : xdg;
    return QDir(base).filePath("lembrix");
}

void complain(const QString& what) {
    std::fprintf(stderr, "lembrix-launch: %s\n", qPrintable(what));
}

// The data directory with a table in it; what goes wrong is said and left to
// the program, which then reports the table it cannot open.
void prepareDataDirectory(const QString& dir) {
    if (!QDir().mkpath(dir)) {
        complain("cannot create " + dir);
        return;
    }
    if (QFileInfo::exists(db::tableFilePath(store::compromissoTable(), dir)))
        return;
    try {
        store::createCompromissoTable(dir);
    } catch (const std::exception& e) {
        complain(QString::fromUtf8(e.what()));
    }
}

// The program installed beside the launcher, else the one on the PATH.
[[noreturn]] void runProgram(char** argv) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto beside = self.parent_path() / "lembrix";
        argv[0] = const_cast<char*>(beside.c_str());
        ::execv(beside.c_str(), argv);
    }
    argv[0] = const_cast<char*>("lembrix");
    ::execvp("lembrix", argv);
    complain(QString("cannot start lembrix: ") + std::strerror(errno));
    std::_Exit(127);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--autostart") == 0) {
        ++argv; // the program's own name goes in its place
        argv[0] = argv[-1];
    } else {
        ::setenv("LEMBRIX_SHOW_AT_START", "1", 1);
    }
    const app::Settings settings(platform::windowsDirectory());
    if (settings.path().isEmpty()) {
        const QString dir = dataDirectory();
        prepareDataDirectory(dir);
        if (!QDir::setCurrent(dir))
            complain("cannot enter " + dir);
    }
    runProgram(argv);
}
