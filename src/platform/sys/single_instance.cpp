#include "platform/sys/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lembrix::platform {

namespace {

const QByteArray kShow = "show";
const QByteArray kAgreed = "ok";
constexpr qsizetype kMaxRequest = 64; // bytes of one request line, its end included
constexpr int kMaxKey = 32;           // characters of a display key kept as they are

// The socket's address; false when the path does not fit.
bool addressOf(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), name.size());
    return true;
}

// Waits until the descriptor is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    pollfd ready{fd, events, 0};
    for (;;) {
        const int result = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

// Closes the descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// A lock on a file that the system holds for this process and lets go of
// when it ends, however it ends: nothing is written, nor waited for on the
// disk. The file goes with the lock, as other versions of the program expect.
class FileLock {
public:
    // Waits at most `timeoutMs` for the lock, and goes on without it after.
    FileLock(const QString& path, int timeoutMs) : path_(QFile::encodeName(path)) {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            fd_ = ::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
            if (fd_ < 0)
                return;
            if (!lock(deadline)) {
                release(false);
                return;
            }
            if (stillAtPath())
                return;
            release(false); // its last holder had just removed it: lock the new one
        }
    }
    ~FileLock() { release(true); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    bool lock(const QDeadlineTimer& deadline) const {
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                return false;
            ::usleep(10'000);
        }
        return true;
    }
    bool stillAtPath() const {
        struct stat locked {};
        struct stat named {};
        return ::fstat(fd_, &locked) == 0 && ::stat(path_.constData(), &named) == 0 &&
               locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
    }
    void release(bool remove) {
        if (fd_ < 0)
            return;
        if (remove)
            ::unlink(path_.constData()); // while still held
        ::close(fd_);
        fd_ = -1;
    }
    QByteArray path_;
    int fd_ = -1;
};

} // namespace

SingleInstance::SingleInstance(const QString& program, const QString& directory) {
    const QString dir = directory.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                            : directory;
    if (!dir.isEmpty())
        base_ = dir + '/' + program + '-' + displayKey();
}

SingleInstance::~SingleInstance() {
    for (auto peer = peers_.cbegin(); peer != peers_.cend(); ++peer)
        ::close(peer.key());
    if (listening_ >= 0) {
        accepting_.reset();
        ::close(listening_);
        // The next start finds nobody and runs; a successor's socket stays.
        struct stat named {};
        if (::lstat(QFile::encodeName(base_).constData(), &named) == 0 &&
            named.st_dev == socketDevice_ && named.st_ino == socketInode_)
            QFile::remove(base_);
    }
}

QString SingleInstance::displayKey() {
    return displayKey(QGuiApplication::platformName(), qEnvironmentVariable("DISPLAY"),
                      qEnvironmentVariable("WAYLAND_DISPLAY", "wayland-0"));
}

QString SingleInstance::displayKey(const QString& platform, const QString& x11Display,
                                   const QString& waylandDisplay) {
    QString key = platform;
    if (platform == QLatin1String("xcb")) {
        // ":0", ":0.0" and "unix:0" are one display; the screen does not count.
        QString display = x11Display;
        const qsizetype colon = display.lastIndexOf(':');
        const qsizetype dot = display.indexOf('.', colon);
        if (colon >= 0 && dot > colon)
            display.truncate(dot);
        if (display.startsWith(QLatin1String("unix:")))
            display.remove(0, 4);
        key = "x11" + display;
    } else if (platform == QLatin1String("wayland")) {
        key = "wayland-" + waylandDisplay;
    }
    // By hand: a regular expression would load and compile its library at start.
    for (QChar& c : key) {
        const char16_t u = c.unicode();
        const bool safe = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                          (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!safe)
            c = '_';
    }
    if (key.size() > kMaxKey) // a socket path has little room
        key = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return key;
}

SingleInstance::Claim SingleInstance::claim(int timeoutMs) {
    if (base_.isEmpty())
        return Claim::First;
    // Held only while this start decides, however slow it is on a busy
    // machine; on a timeout it decides all the same.
    const FileLock deciding(base_ + ".lock", timeoutMs);
    const Claim found = askRunningOne(timeoutMs);
    if (found != Claim::First)
        return found;
    listen(); // without it this start still runs, on its own
    return Claim::First;
}

SingleInstance::Claim SingleInstance::askRunningOne(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    sockaddr_un address;
    if (!addressOf(base_, address))
        return Claim::First;
    const Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (socket.fd < 0)
        return Claim::First;
    // A full backlog asks to try again; no socket, or one that nobody listens
    // on, means nobody runs.
    while (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EAGAIN && errno != EINTR)
            return Claim::First;
        if (deadline.hasExpired())
            return Claim::NoAnswer;
        ::usleep(10'000);
    }
    const QByteArray request = kShow + '\n';
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n =
            ::send(socket.fd, request.constData() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return Claim::NoAnswer;
        else if (!waitFor(socket.fd, POLLOUT, deadline))
            return Claim::NoAnswer;
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (answer.size() > kMaxRequest || !waitFor(socket.fd, POLLIN, deadline))
            return Claim::NoAnswer;
        char chunk[kMaxRequest];
        const ssize_t n = ::recv(socket.fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return Claim::NoAnswer; // closed without agreeing
        if (n > 0)
            answer.append(chunk, n);
    }
    return answer.left(answer.indexOf('\n')).trimmed() == kAgreed ? Claim::HandedOver
                                                                  : Claim::NoAnswer;
}

void SingleInstance::listen() {
    sockaddr_un address;
    if (!addressOf(base_, address))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    // What a program that died left behind goes. The socket is made under a
    // name of its own, closed to others, and only then put in place.
    const QString making = base_ + ".new";
    sockaddr_un madeAt;
    QFile::remove(base_);
    QFile::remove(making);
    if (!addressOf(making, madeAt) ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&madeAt), sizeof madeAt) != 0 ||
        ::chmod(madeAt.sun_path, S_IRUSR | S_IWUSR) != 0 ||
        ::rename(madeAt.sun_path, address.sun_path) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        QFile::remove(making);
        ::close(fd);
        return;
    }
    struct stat made {};
    if (::lstat(address.sun_path, &made) == 0) {
        socketDevice_ = made.st_dev;
        socketInode_ = made.st_ino;
    }
    listening_ = fd;
    accepting_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(accepting_.get(), &QSocketNotifier::activated, this, [this] { accept(); });
}

void SingleInstance::accept() {
    for (;;) {
        const int peer = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0)
            return; // none left (or one that gave up on the way)
        auto* notifier = new QSocketNotifier(peer, QSocketNotifier::Read, this);
        peers_.insert(peer, Peer{notifier, {}});
        connect(notifier, &QSocketNotifier::activated, this, [this, peer] { read(peer); });
        read(peer); // what came with the connection
    }
}

void SingleInstance::read(int peer) {
    const auto found = peers_.find(peer);
    if (found == peers_.end())
        return;
    QByteArray& received = found->received;
    for (;;) {
        char chunk[kMaxRequest];
        const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
        if (n > 0) {
            received.append(chunk, n);
            if (received.contains('\n') || received.size() > kMaxRequest)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return; // the rest of the line is yet to come
        drop(peer); // gone before a whole request
        return;
    }
    // One line of at most kMaxRequest bytes, and only the request we know.
    const qsizetype end = received.indexOf('\n');
    if (end < 0 || end >= kMaxRequest || received.left(end).trimmed() != kShow) {
        drop(peer);
        return;
    }
    const QByteArray agreed = kAgreed + '\n';
    ::send(peer, agreed.constData(), agreed.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(peer);
    QTimer::singleShot(0, this, [this] {
        if (onHandOver)
            onHandOver();
    });
}

void SingleInstance::drop(int peer) {
    const auto found = peers_.find(peer);
    if (found == peers_.end())
        return;
    found->notifier->setEnabled(false);
    found->notifier->deleteLater(); // it may be the one whose signal runs now
    peers_.erase(found);
    ::close(peer);
}

} // namespace lembrix::platform
