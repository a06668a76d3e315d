#pragma once
// One running program per user and display. The running program listens on a
// local socket in the user's private runtime directory; a later start finds it
// there, asks it to come to the front, and ends. A socket left by a program
// that died answers nobody and is replaced. A lock file beside the socket
// keeps two starts at the same moment from both becoming the running one.
//
// The display is part of the key: a program asked to come forward can only
// show its window on the display it runs on.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace lembrix::platform {

class SingleInstance : public QObject {
public:
    // `program` names the files; `directory` is where they live (the user's
    // runtime directory when empty).
    explicit SingleInstance(const QString& program, const QString& directory = QString());
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Claim {
        First,      // this process is now the running one
        HandedOver, // another one runs and has agreed to come to the front
        NoAnswer,   // another one runs but did not answer in time
    };
    // Where there is no private directory to meet in, every start is First.
    Claim claim(int timeoutMs = 5000);
    // Runs in the running one for each later start.
    std::function<void()> onHandOver;

    QString socketPath() const { return base_; }
    // The display this process draws on, as a file-name-safe key.
    static QString displayKey();
    // The same for a platform name and the DISPLAY and WAYLAND_DISPLAY values.
    static QString displayKey(const QString& platform, const QString& x11Display,
                              const QString& waylandDisplay);

private:
    Claim askRunningOne(int timeoutMs);
    void listen();
    void accept();
    void read(int peer);
    void drop(int peer);

    QString base_; // the socket; the lock file is beside it
    int listening_ = -1;
    // The socket file this one made, by device and inode: a later program
    // may have put its own at the path, which is not ours to remove.
    quint64 socketDevice_ = 0, socketInode_ = 0;
    std::unique_ptr<QSocketNotifier> accepting_;
    struct Peer {
        QSocketNotifier* notifier;
        QByteArray received;
    };
    QHash<int, Peer> peers_; // by descriptor, until they are answered or turned away
};

} // namespace lembrix::platform
