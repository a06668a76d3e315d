/*
 * Runs a check without root's rights, so that permission bits count. As root this takes a forked
 * child, whose exit status carries the result back; what the check changes in memory is lost with
 * it.
 */
#include "support/unprivileged.h"

#include <QFile>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lembrix::test {

bool asUnprivilegedUser(const std::function<bool()>& check) {
    if (::geteuid() != 0)
        return check();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        // Groups go first: after setuid() the right to change them is gone.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        bool ok = false;
        try {
            ok = check();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool inReadOnlyDirectory(const QString& dir, const std::function<bool()>& check) {
    const QByteArray path = QFile::encodeName(dir);
    if (::chmod(path.constData(), 0555) != 0)
        return false;
    // The result is held until the directory is writable again.
    const bool ok = asUnprivilegedUser(check);
    ::chmod(path.constData(), 0700);
    return ok;
}

} // namespace lembrix::test
