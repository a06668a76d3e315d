#pragma once
// HTTP for the calendar sync: one request at a time, waited for, with the
// rules for credentials (HTTPS with a checked certificate, or this machine).
#include "sync/sync_error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QUrl>

namespace lembrix::sync {

struct Credentials {
    QString user; // empty: no authentication
    QByteArray password;
};

struct Response {
    int status = 0;
    QByteArray body;
    QByteArray etag;
    QUrl url; // the one finally answered, after redirects
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// A host name or address of this machine: "localhost", 127.0.0.0/8, ::1.
bool isLoopback(const QString& host);

// An address as messages show it: no user information.
QString shown(const QUrl& url);

class Http {
public:
    // `origin`: credentials go to this scheme, host and port only. SyncError
    // when credentials would travel in the clear.
    Http(const QUrl& origin, Credentials credentials);
    ~Http();

    // Sends one request; follows up to five redirects when `follow` is set. A
    // network failure is a SyncError; an HTTP status, whatever it is, is returned.
    Response send(const QByteArray& verb, const QUrl& url, const QByteArray& body = {},
                  const Headers& headers = {}, bool follow = false);

    int requests() const { return requests_; }
    qint64 bytes() const { return bytes_; }

private:
    bool sameOrigin(const QUrl& url) const;
    Response once(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                  const Headers& headers);

    QNetworkAccessManager manager_;
    QUrl origin_;
    Credentials credentials_;
    int requests_ = 0;
    qint64 bytes_ = 0;
};

} // namespace lembrix::sync
