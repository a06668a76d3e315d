#pragma once
// Where the sync's password comes from: a file, the environment, or a prompt
// on the terminal with the echo off. It is never written anywhere.
#include <QByteArray>
#include <QString>

namespace lembrix::sync {

// The first line of `file` when given; else LEMBRIX_SYNC_PASSWORD; else asked
// on the terminal. SyncError when there is none to be had.
QByteArray readPassword(const QString& file, const QString& user, const QString& host);

} // namespace lembrix::sync
