#include "look_between.h"

#include <QFile>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace lembrix::test {

namespace {

QByteArray watched;
std::function<void()> pending;
bool came = false;

} // namespace

void afterNextLookAt(const QString& path, std::function<void()> meanwhile) {
    watched = QFile::encodeName(path);
    pending = std::move(meanwhile);
    came = false;
}

bool lookCame() {
    return came;
}

} // namespace lembrix::test

// Qt asks after a file with statx(); this one stands in front of the C
// library's for the whole test program.
extern "C" int statx(int dirfd, const char* path, int flags, unsigned int mask,
                     struct statx* buffer) {
    using Statx = int (*)(int, const char*, int, unsigned int, struct statx*);
    static const auto real = reinterpret_cast<Statx>(dlsym(RTLD_NEXT, "statx"));
    const int rc = real(dirfd, path, flags, mask, buffer);
    using namespace lembrix::test;
    if (pending && watched == path) {
        const int error = errno;
        came = true;
        std::exchange(pending, nullptr)();
        errno = error;
    }
    return rc;
}
