#pragma once
// The server's multistatus answers, as the calendar sync reads them, for the
// fuzzer and the test that replays what it found: a server on 127.0.0.1 in
// this process answers every request with the same body and status 207.
#include "fuzz/checks.h"
#include "sync/dav.h"
#include "sync/http.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <optional>

namespace lembrix::fuzz {

class AnsweringServer {
public:
    AnsweringServer() {
        require(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1); // no Nagle wait
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        http_.emplace(url("/"), sync::Credentials{});
        dav_.emplace(*http_);
    }

    // The sync's client of this server, one for every answer as in a run.
    sync::Dav& dav() { return *dav_; }

    QUrl url(const char* path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

    QByteArray body; // the answer to every request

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
            s->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml; "
                     "charset=utf-8\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> pending_;
    std::optional<sync::Http> http_;
    std::optional<sync::Dav> dav_;
};

// Any bytes as the server's multistatus answer: the listing, the fetch and
// the search for the calendar end, with a result or a SyncError, and never
// crash or hang.
inline void checkMultistatus(AnsweringServer& server, const QByteArray& answer) {
    server.body = answer;
    sync::Dav& dav = server.dav();
    const QUrl collection = server.url("/cal/ana/pessoal/");
    for (const QString& token : {QString(), QStringLiteral("http://x/sync/1")}) {
        try {
            (void)dav.changesSince(collection, token);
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
