#pragma once
// Where the sync's password comes from: the standard input (a pipe from the
// program), a file, the environment, the desktop's keyring, or a prompt on the
// terminal with the echo off. It is never written anywhere.
#include <QByteArray>
#include <QString>
#include <QUrl>

namespace lembrix::platform {
class Keyring;
}

namespace lembrix::sync {

struct PasswordSource {
    bool standardInput = false; // the first line of the standard input, and nothing else
    QString file;               // the first line of this file
};

// The first line of the standard input or the file when asked for; else
// LEMBRIX_SYNC_PASSWORD; else the keyring's entry for `user` at `server`
// (when a keyring is given); else asked on the terminal. SyncError when there
// is none to be had; so is a file that other users may read.
QByteArray readPassword(const PasswordSource& from, const QString& user, const QUrl& server,
                        platform::Keyring* keyring);

} // namespace lembrix::sync
