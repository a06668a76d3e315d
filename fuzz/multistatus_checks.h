#pragma once
// The server's multistatus answers, as the calendar sync reads them, for the
// fuzzer and the test that replays what it found: a server on 127.0.0.1 in
// this process answers every request with the same body and status 207.
#include "fuzz/checks.h"
#include "sync/dav.h"
#include "sync/http.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <map>
#include <optional>

namespace lembrix::fuzz {

class AnsweringServer {
public:
    // The sync's client blocks on its socket while it waits for an answer, so
    // the server answers from a thread of its own.
    AnsweringServer() : server_(new QTcpServer) {
        server_->moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            server_,
            [this] {
                require(server_->listen(QHostAddress::LocalHost, 0));
                port_ = server_->serverPort();
                QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
                    while (QTcpSocket* s = server_->nextPendingConnection()) {
                        s->setSocketOption(QAbstractSocket::LowDelayOption, 1); // no Nagle wait
                        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                        QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                            pending_.erase(s);
                            s->deleteLater();
                        });
                    }
                });
            },
            Qt::BlockingQueuedConnection);
        http_.emplace(url("/"), sync::Credentials{});
        dav_.emplace(*http_);
    }

    ~AnsweringServer() {
        dav_.reset();
        http_.reset();
        QMetaObject::invokeMethod(
            server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    AnsweringServer(const AnsweringServer&) = delete;
    AnsweringServer& operator=(const AnsweringServer&) = delete;

    // The sync's client of this server, one for every answer as in a run.
    sync::Dav& dav() { return *dav_; }

    QUrl url(const char* path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
    }

    // The answer to every request from now on.
    void setBody(const QByteArray& body) {
        const QMutexLocker lock(&bodyLock_);
        body_ = body;
    }

private:
    // Answers each whole request (its headers and Content-Length bytes) on the socket.
    void serve(QTcpSocket* s) {
        QByteArray& in = pending_[s];
        in += s->readAll();
        for (;;) {
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray& line : in.left(end).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (in.size() < end + 4 + length)
                return;
            in.remove(0, end + 4 + length);
            QByteArray body;
            {
                const QMutexLocker lock(&bodyLock_);
                body = body_;
            }
            s->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml; "
                     "charset=utf-8\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }

    QThread thread_;
    QTcpServer* server_; // lives in thread_, and so do its sockets and pending_
    quint16 port_ = 0;
    std::map<QTcpSocket*, QByteArray> pending_;
    QMutex bodyLock_;
    QByteArray body_;
    std::optional<sync::Http> http_;
    std::optional<sync::Dav> dav_;
};

// Any bytes as the server's multistatus answer: the listing, the fetch and
// the search for the calendar end, with a result or a SyncError, and never
// crash or hang.
inline void checkMultistatus(AnsweringServer& server, const QByteArray& answer) {
    server.setBody(answer);
    sync::Dav& dav = server.dav();
    const QUrl collection = server.url("/cal/ana/pessoal/");
    for (const QString& token : {QString(), QStringLiteral("http://x/sync/1")}) {
        try {
            (void)dav.changesSince(collection, token, QString());
        } catch (const sync::SyncError&) {
        }
    }
    try {
        (void)dav.fetch(collection, {QStringLiteral("/cal/ana/pessoal/a.ics"),
                                     QStringLiteral("/cal/ana/pessoal/b%20c.ics")});
    } catch (const sync::SyncError&) {
    }
    try {
        (void)dav.findCalendar(server.url("/"), QString());
    } catch (const sync::SyncError&) {
    }
}

} // namespace lembrix::fuzz
