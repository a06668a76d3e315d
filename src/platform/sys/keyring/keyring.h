#pragma once
// The desktop's keyring: secrets kept by the Secret Service (GNOME Keyring,
// KWallet, KeePassXC), never in a file of ours. The program keeps the sync's
// password there, and lembrix-db reads it from there.
#include <QByteArray>
#include <QString>

namespace lembrix::platform {

class Keyring {
public:
    enum class Result {
        Ok,
        NotFound,  // the keyring answers, but holds no such entry
        NoService, // no keyring answers on the session bus, or it refused us
    };
    virtual ~Keyring() = default;
    // Each call waits for the keyring's answer. `password` is left empty
    // unless the result is Ok.
    virtual Result read(const QString& entry, QByteArray& password) = 0;
    virtual Result write(const QString& entry, const QByteArray& password) = 0;
    // Ok also when there was nothing to remove.
    virtual Result remove(const QString& entry) = 0;
};

// The name under which the password of `user` at `host` (and port, when the
// address gives one) is kept, the same for the program and lembrix-db.
QString syncPasswordEntry(const QString& user, const QString& host, int port);

// The keyring's service name for the program's entries.
inline const QString kKeyringService = QStringLiteral("lembrix");

// The Secret Service on the session bus, through QtKeychain; never a
// plain-text fallback. Needs a QCoreApplication; waits in a local event loop.
class SecretServiceKeyring : public Keyring {
public:
    Result read(const QString& entry, QByteArray& password) override;
    Result write(const QString& entry, const QByteArray& password) override;
    Result remove(const QString& entry) override;
};

} // namespace lembrix::platform
