#pragma once
// HTTP/1.1 for the calendar sync: one request at a time, waited for, with the
// rules for credentials (HTTPS with a checked certificate, or this machine),
// a bound on each answer and a deadline for the whole run.
#include "sync/sync_error.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QUrl>
#include <memory>

class QTcpSocket;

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

// The same scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b);

// The most an answer may hold; a calendar of many thousand events fits well.
constexpr qint64 maxAnswerBytes = qint64(64) << 20;

class Http {
public:
    // `origin`: credentials go to this scheme, host and port only. SyncError
    // when credentials would travel in the clear. Past `deadline` every
    // request stops with a SyncError.
    Http(const QUrl& origin, Credentials credentials,
         QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Sends one request; follows up to five redirects when `follow` is set. A
    // network failure is a SyncError; an HTTP status, whatever it is, is returned.
    Response send(const QByteArray& verb, const QUrl& url, const QByteArray& body = {},
                  const Headers& headers = {}, bool follow = false);

    // Where the credentials go: the address the user named.
    const QUrl& origin() const { return origin_; }
    int requests() const { return requests_; }
    qint64 bytes() const { return bytes_; }

private:
    Response once(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                  const Headers& headers);
    Response exchange(const QByteArray& request, const QByteArray& verb, const QUrl& url,
                      bool& keep, bool& answered);
    void connectTo(const QUrl& url);
    // More of the answer into in_; false when the server closed the connection.
    bool more(const QUrl& url);
    QByteArray line(const QUrl& url);
    QByteArray take(qint64 size, const QUrl& url);
    [[noreturn]] void stopped(const QUrl& url) const;

    QUrl origin_;
    Credentials credentials_;
    QDeadlineTimer deadline_;
    QList<QSslCertificate> extraAuthorities_; // from SSL_CERT_FILE
    std::unique_ptr<QTcpSocket> socket_;
    QString connectedTo_; // scheme://host:port of socket_
    QByteArray in_;       // read from the socket, not yet taken
    int requests_ = 0;
    qint64 bytes_ = 0;
};

} // namespace lembrix::sync
