#include "platform/sys/single_instance.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

namespace lembrix::platform {

namespace {

const QByteArray kShow = "show";
const QByteArray kAgreed = "ok";
constexpr qint64 kMaxRequest = 64; // bytes of one request line
constexpr int kMaxKey = 32;        // characters of a display key kept as they are

} // namespace

SingleInstance::SingleInstance(const QString& program, const QString& directory)
    : server_(std::make_unique<QLocalServer>()) {
    const QString dir = directory.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                            : directory;
    if (!dir.isEmpty())
        base_ = dir + '/' + program + '-' + displayKey();
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection())
            answer(peer);
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::displayKey() {
    const QString platform = QGuiApplication::platformName();
    QString key = platform;
    if (platform == QLatin1String("xcb")) {
        // ":0", ":0.0" and "unix:0" are one display; the screen does not count.
        QString display = qEnvironmentVariable("DISPLAY");
        const qsizetype colon = display.lastIndexOf(':');
        const qsizetype dot = display.indexOf('.', colon);
        if (colon >= 0 && dot > colon)
            display.truncate(dot);
        if (display.startsWith(QLatin1String("unix:")))
            display.remove(0, 4);
        key = "x11" + display;
    } else if (platform == QLatin1String("wayland")) {
        key = "wayland-" + qEnvironmentVariable("WAYLAND_DISPLAY", "wayland-0");
    }
    static const QRegularExpression unsafe("[^A-Za-z0-9_-]");
    key.replace(unsafe, "_");
    if (key.size() > kMaxKey) // a socket path has little room
        key = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return key;
}

SingleInstance::Claim SingleInstance::claim(int timeoutMs) {
    if (base_.isEmpty())
        return Claim::First;
    // Held only while this start decides. Only a lock whose process is gone
    // counts as stale: a deciding start may be slow on a busy machine.
    QLockFile deciding(base_ + ".lock");
    deciding.setStaleLockTime(0);
    deciding.tryLock(timeoutMs); // on a timeout, decide all the same
    const Claim found = askRunningOne(timeoutMs);
    if (found != Claim::First)
        return found;
    QLocalServer::removeServer(base_); // what a program that died left behind
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(base_); // without it this start still runs, on its own
    return Claim::First;
}

SingleInstance::Claim SingleInstance::askRunningOne(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(base_);
    if (!socket.waitForConnected(timeoutMs))
        return Claim::First; // no socket, or one that nobody listens on
    socket.write(kShow + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return Claim::NoAnswer;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return Claim::NoAnswer;
    }
    return socket.readLine(kMaxRequest).trimmed() == kAgreed ? Claim::HandedOver : Claim::NoAnswer;
}

void SingleInstance::answer(QLocalSocket* peer) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    auto read = [this, peer] {
        if (!peer->canReadLine()) {
            if (peer->bytesAvailable() > kMaxRequest)
                peer->abort();
            return;
        }
        if (peer->readLine(kMaxRequest).trimmed() != kShow) {
            peer->abort();
            return;
        }
        peer->write(kAgreed + '\n');
        peer->flush();
        peer->disconnectFromServer();
        QTimer::singleShot(0, this, [this] {
            if (onHandOver)
                onHandOver();
        });
    };
    connect(peer, &QLocalSocket::readyRead, this, read);
    if (peer->bytesAvailable() > 0)
        read();
}

} // namespace lembrix::platform
