#include "platform/sys/keyring/keyring.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <dlfcn.h>
#include <qt6keychain/keychain.h>

namespace lembrix::platform {

namespace {

Keyring::Result resultOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError:
        return Keyring::Result::Ok;
    case QKeychain::EntryNotFound:
        return Keyring::Result::NotFound;
    default:
        return Keyring::Result::NoService;
    }
}

// How long a keyring may take to answer, an unlock prompt included.
constexpr int kAnswerWithinMs = 120 * 1000;

// QtKeychain's Secret Service backend (libsecret) answers on GLib's main
// loop. Where Qt's own event loop runs instead of GLib's (the program sets
// QT_NO_GLIB), that loop is turned here while a job waits.
using GlibIteration = int (*)(void* context, int mayBlock);
GlibIteration glibIteration() {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && dispatcher->inherits("QEventDispatcherGlib"))
        return nullptr;
    return reinterpret_cast<GlibIteration>(dlsym(RTLD_DEFAULT, "g_main_context_iteration"));
}

// Starts `job` and waits for its answer; the caller owns the job.
Keyring::Result runJob(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool answered = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        answered = true;
        loop.quit();
    });
    QTimer pump;
    QElapsedTimer waited;
    waited.start();
    const GlibIteration iterate = glibIteration();
    QObject::connect(&pump, &QTimer::timeout, &loop, [&] {
        if (iterate)
            while (iterate(nullptr, 0) != 0)
                ;
        if (waited.elapsed() > kAnswerWithinMs)
            loop.quit();
    });
    pump.start(iterate ? 5 : 1000);
    job.start();
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return answered ? resultOf(job.error()) : Keyring::Result::NoService;
}

} // namespace

QString syncPasswordEntry(const QString& user, const QString& host, int port) {
    QString entry = user + '@' + host.toLower();
    if (port > 0)
        entry += ':' + QString::number(port);
    return entry;
}

Keyring::Result SecretServiceKeyring::read(const QString& entry, QByteArray& password) {
    password.clear();
    QKeychain::ReadPasswordJob job(kKeyringService);
    job.setKey(entry);
    const Result result = runJob(job);
    if (result == Result::Ok)
        password = job.textData().toUtf8();
    return result;
}

Keyring::Result SecretServiceKeyring::write(const QString& entry, const QByteArray& password) {
    QKeychain::WritePasswordJob job(kKeyringService);
    job.setKey(entry);
    // As text, so that the desktop's own keyring tools show it as the person typed it.
    job.setTextData(QString::fromUtf8(password));
    return runJob(job);
}

Keyring::Result SecretServiceKeyring::remove(const QString& entry) {
    QKeychain::DeletePasswordJob job(kKeyringService);
    job.setKey(entry);
    const Result result = runJob(job);
    return result == Result::NotFound ? Result::Ok : result;
}

} // namespace lembrix::platform
