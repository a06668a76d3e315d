/*
 * Speaks HTTP/1.1 over one blocking TCP or TLS socket. send() follows redirects and calls once()
 * for each hop; once() builds the request, reuses the kept connection or has connectTo() open one,
 * and passes it to exchange(), which writes it and parses the answer. The parsing takes its bytes
 * from in_, which more() refills from the socket, so in_ must hold nothing when a kept connection
 * gets another request. Each wait is cut at 60 seconds or at the object's deadline, whichever
 * comes first, and failures leave as SyncError.
 */
#include "sync/http.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <optional>

namespace lembrix::sync {

namespace {

// With nothing coming from the server for this long, a request is given up.
constexpr int timeoutMs = 60000;
constexpr int maxRedirects = 5;
// Holds for status lines, header fields, chunk sizes and trailers alike, as they are read through
// line().
constexpr qint64 maxLineBytes = qint64(64) << 10;
constexpr int maxHeaderLines = 200;
// The size of one read from the socket, of the socket's own buffer and of the slices a body is
// taken in, so that a large body passes through in small pieces.
constexpr qint64 readStep = qint64(64) << 10;
// The room taken for an answer of unknown length, before it proves larger.
constexpr qint64 firstRoom = qint64(1) << 20;

// The test for where a password may go: https to any host, plain http only to this machine.
bool secure(const QUrl& url) {
    return url.scheme() == QLatin1String("https") ||
           (url.scheme() == QLatin1String("http") && isLoopback(url.host()));
}

// The port the address gives, else the default of its scheme, so that comparing ports treats an
// https address without one and the same address with 443 as equal.
int portOf(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// The key by which a kept connection is matched to the next request: the host in lower case and
// the port written out, so that two spellings of one server share a connection.
QString endpoint(const QUrl& url) {
    return url.scheme() + QStringLiteral("://") + url.host().toLower() + ':' +
           QString::number(portOf(url));
}

// The server as messages name it: its host, and its port when one was given.
QString where(const QUrl& url) {
    return url.host() + (url.port() > 0 ? ':' + QString::number(url.port()) : QString());
}

QByteArray hostHeader(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // Only an IPv6 literal has a colon in its host; the brackets keep it apart from the port, so
    // ::1 with port 8443 is sent as [::1]:8443.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() > 0)
        host += ':' + QByteArray::number(url.port());
    return host;
}

// What the request line asks for: path and query, still percent-encoded. An empty path becomes
// "/", as the request line needs one, and a fragment is left out.
QByteArray target(const QUrl& url) {
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return path;
}

// A header value as sent: what a server handed us (an ETag) cannot add
// lines of its own to the request.
QByteArray headerValue(QByteArray value) {
    value.removeIf([](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return value;
}

QString tooLarge(const QUrl& url) {
    return QStringLiteral("the server's answer to %1 is larger than %2 MB; nothing more is read "
                          "from it")
        .arg(shown(url))
        .arg(maxAnswerBytes >> 20);
}

SyncError unreadable(const QUrl& url, const QString& why) {
    return SyncError(
        QStringLiteral("the server's answer to %1 cannot be read (%2)").arg(shown(url), why));
}

struct Head {
    int status = 0;
    bool http11 = false;
    QList<QPair<QByteArray, QByteArray>> fields; // names in lower case

    // The first field of that name wins when a server repeats it. The name must be given in lower
    // case, as exchange() stores them; a missing field gives an empty value.
    QByteArray field(const char* name) const {
        for (const auto& [n, v] : fields)
            if (n == name)
                return v;
        return {};
    }
    // Tells a field that is missing from one that is there but empty, which field() cannot.
    bool has(const char* name) const {
        return std::any_of(fields.begin(), fields.end(),
                           [&](const auto& f) { return f.first == name; });
    }
};

} // namespace

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal address parses here. Another host name gives a null address and counts as
    // remote, even if it would resolve to this machine, since no lookup is made.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString shown(const QUrl& url) {
    return url.toString(QUrl::RemoveUserInfo);
}

// Decides whether credentials go along with a request, so a change of scheme or port on the same
// host already counts as another origin.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           portOf(a) == portOf(b);
}

Http::Http(const QUrl& origin, Credentials credentials, QDeadlineTimer deadline)
    : origin_(origin), credentials_(std::move(credentials)), deadline_(deadline) {
    if (origin.scheme() != QLatin1String("https") && origin.scheme() != QLatin1String("http"))
        throw SyncError(
            QStringLiteral("%1 is not an http:// or https:// address").arg(shown(origin)));
    // Checked before anything connects. Without a user there is nothing to protect, and plain http
    // to any host is accepted.
    if (!credentials_.user.isEmpty() && !secure(origin))
        throw SyncError(QStringLiteral("the password would travel unencrypted to %1; use an "
                                       "https:// address (plain http:// only reaches this "
                                       "machine)")
                            .arg(origin.host()));
    // Authorities of one's own, as other programs take them from the same place.
    const QString authorities = qEnvironmentVariable("SSL_CERT_FILE");
    // A variable that is set but yields no certificate stops the run here, rather than showing up
    // later as a server whose certificate fails. The ones found are added to the usual authorities
    // in connectTo(), not put in their place.
    if (!authorities.isEmpty()) {
        extraAuthorities_ = QSslCertificate::fromPath(authorities, QSsl::Pem);
        if (extraAuthorities_.isEmpty())
            throw SyncError(QStringLiteral("SSL_CERT_FILE names %1, which holds no certificate "
                                           "that can be read")
                                .arg(authorities));
    }
}

Http::~Http() {
    credentials_.password.fill('\0');
}

void Http::stopped(const QUrl& url) const {
    throw SyncError(QStringLiteral("the run took longer than it may and stopped while waiting "
                                   "for %1; what it did is kept, and the next run goes on from "
                                   "there")
                        .arg(where(url)));
}

// Each hop sends the same verb, body and headers again; whether the credentials go along is
// decided anew in once(). Without `follow` a redirect is returned as it is, with its Location in
// the body.
Response Http::send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                    const Headers& headers, bool follow) {
    QUrl at = url;
    for (int hop = 0;; ++hop) {
        Response r = once(verb, at, body, headers);
        const bool redirect = r.status == 301 || r.status == 302 || r.status == 303 ||
                              r.status == 307 || r.status == 308;
        if (!redirect || !follow)
            return r;
        // The answers at hops 0 to 4 may each lead on, so five redirects are followed; a sixth,
        // met at hop 5, ends the request.
        if (hop == maxRedirects)
            throw SyncError(QStringLiteral("%1 redirects too many times").arg(shown(url)));
        // For a 3xx status exchange() puts the Location in the body. It may be relative, so it is
        // resolved against the address just asked: /dav/ keeps the scheme, host and port and
        // replaces the path.
        const QUrl next = at.resolved(QUrl(QString::fromUtf8(r.body)));
        if (!next.isValid() || next.isEmpty() || next.host().isEmpty())
            throw SyncError(QStringLiteral("%1 redirects to a bad address").arg(shown(at)));
        // Refused even though once() would hold the password back from another origin: the user is
        // told why instead of meeting a puzzling 401.
        if (!credentials_.user.isEmpty() && !secure(next))
            throw SyncError(QStringLiteral("%1 redirects to %2, where the password would "
                                           "travel unencrypted; not followed")
                                .arg(shown(at), shown(next)));
        at = next;
    }
}

void Http::connectTo(const QUrl& url) {
    // What is left of the old connection goes first: unread bytes in in_ would otherwise be taken
    // for the start of the new server's answer.
    socket_.reset();
    in_.clear();
    const auto waitMs = [&] {
        // remainingTime() is -1 for a deadline that never comes and 0 once it has passed. With
        // 5000 ms left the wait is 5000, with 90000 it is 60000.
        const qint64 left = deadline_.remainingTime();
        if (left == 0)
            stopped(url);
        return left < 0 ? timeoutMs : int(std::min<qint64>(left, timeoutMs));
    };
    const bool tls = url.scheme() == QLatin1String("https");
    std::unique_ptr<QTcpSocket> socket;
    bool ready = false;
    if (tls) {
        auto ssl = std::make_unique<QSslSocket>();
        if (!extraAuthorities_.isEmpty()) {
            QSslConfiguration c = ssl->sslConfiguration();
            c.addCaCertificates(extraAuthorities_);
            ssl->setSslConfiguration(c);
        }
        ssl->connectToHostEncrypted(url.host(), quint16(portOf(url)));
        ready = ssl->waitForEncrypted(waitMs());
        if (!ready) {
            QStringList problems;
            for (const QSslError& e : ssl->sslHandshakeErrors())
                problems << e.errorString();
            // Only failures of the handshake itself are reported as a certificate problem. A
            // refused connection, an unknown host or a timeout goes on to the check shared with
            // plain TCP.
            if (!problems.isEmpty() || ssl->error() == QAbstractSocket::SslHandshakeFailedError)
                throw SyncError(QStringLiteral("the certificate of %1 cannot be trusted (%2); "
                                               "nothing was sent")
                                    .arg(where(url), problems.isEmpty() ? ssl->errorString()
                                                                        : problems.join("; ")),
                                SyncError::Reason::Certificate);
        }
        socket = std::move(ssl);
    } else {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(url.host(), quint16(portOf(url)));
        ready = socket->waitForConnected(waitMs());
    }
    if (!ready) {
        // A timeout has two causes: the deadline cut the wait short, which ends the whole run, or
        // the server stayed silent for the full minute, which is this server's failure.
        if (socket->error() == QAbstractSocket::SocketTimeoutError) {
            if (deadline_.hasExpired())
                stopped(url);
            throw SyncError(
                QStringLiteral("the server at %1 did not answer in time").arg(where(url)),
                SyncError::Reason::Unreachable);
        }
        throw SyncError(QStringLiteral("cannot reach the server at %1 (%2)")
                            .arg(where(url), socket->errorString()),
                        socket->error() == QAbstractSocket::HostNotFoundError
                            ? SyncError::Reason::HostNotFound
                            : SyncError::Reason::Unreachable);
    }
    // What the server sends waits in the system, not here, until it is read.
    socket->setReadBufferSize(readStep);
    // Handed over only once connected, so after a failure above socket_ stays null and the next
    // request starts afresh.
    socket_ = std::move(socket);
    connectedTo_ = endpoint(url);
}

bool Http::more(const QUrl& url) {
    for (;;) {
        // Looked at before the state of the connection: a server may send its last bytes and close
        // at once, and those bytes must still be read.
        if (socket_->bytesAvailable() > 0) {
            in_ += socket_->read(readStep);
            return true;
        }
        if (socket_->state() != QAbstractSocket::ConnectedState)
            return false;
        const qint64 left = deadline_.remainingTime();
        if (left == 0)
            stopped(url);
        const int wait = left < 0 ? timeoutMs : int(std::min<qint64>(left, timeoutMs));
        if (socket_->waitForReadyRead(wait) || socket_->bytesAvailable() > 0)
            continue;
        if (socket_->error() == QAbstractSocket::SocketTimeoutError &&
            socket_->state() == QAbstractSocket::ConnectedState) {
            if (deadline_.hasExpired())
                stopped(url);
            throw SyncError(
                QStringLiteral("the server at %1 did not answer in time").arg(where(url)));
        }
        // The connection ended during the wait with nothing more to read. The caller decides what
        // that means: an error within a line or a counted body, the regular end of a body without
        // a length.
        return false;
    }
}

// One line without its LF or CRLF; what follows it stays in in_ for the next call. An empty result
// is a blank line, not the end of the data, which throws instead.
QByteArray Http::line(const QUrl& url) {
    for (;;) {
        const qsizetype end = in_.indexOf('\n');
        if (end >= 0) {
            QByteArray l = in_.left(end);
            in_.remove(0, end + 1);
            if (l.endsWith('\r'))
                l.chop(1);
            return l;
        }
        // Tested only while no line end has been found, before reading further, so in_ grows to
        // 128 KB at most here: 64 KB plus one read.
        if (in_.size() > maxLineBytes)
            throw unreadable(url,
                             QStringLiteral("a line longer than %1 KB").arg(maxLineBytes >> 10));
        if (!more(url))
            throw SyncError(
                QStringLiteral("the server at %1 broke off its answer").arg(where(url)));
    }
}

// Exactly `size` bytes, or a SyncError when the server closes first. With 10 wanted and 4 in in_,
// it takes the 4, calls more() and takes 6 of what comes; the rest stays for the next call.
QByteArray Http::take(qint64 size, const QUrl& url) {
    QByteArray out;
    while (out.size() < size) {
        if (in_.isEmpty() && !more(url))
            throw SyncError(
                QStringLiteral("the server at %1 broke off its answer").arg(where(url)));
        const qint64 n = std::min<qint64>(size - out.size(), in_.size());
        out.append(in_.constData(), n);
        in_.remove(0, n);
    }
    return out;
}

namespace {

// Appends what `take` gives to `body` within the bound; the room for it is
// taken once, as far as the bound, so that growing never holds two copies.
void append(QByteArray& body, const QByteArray& part, const QUrl& url) {
    // An answer of exactly 64 MB still passes; one byte more is refused before it is copied.
    if (body.size() + part.size() > maxAnswerBytes)
        throw SyncError(tooLarge(url));
    if (body.size() + part.size() > body.capacity())
        body.reserve(body.size() + part.size() > firstRoom ? maxAnswerBytes : firstRoom);
    body += part;
}

} // namespace

// Sends a finished request on the open socket and reads one answer. `answered` false means that
// the server closed without sending a byte, which once() may try again; `keep` tells whether the
// connection can carry another request.
Response Http::exchange(const QByteArray& request, const QByteArray& verb, const QUrl& url,
                        bool& keep, bool& answered) {
    answered = false;
    // Stays false until the whole answer has been read, so that an early return makes once() drop
    // the connection.
    keep = false;
    socket_->write(request);
    while (socket_->bytesToWrite() > 0 && socket_->state() == QAbstractSocket::ConnectedState) {
        const qint64 left = deadline_.remainingTime();
        if (left == 0)
            stopped(url);
        const int wait = left < 0 ? timeoutMs : int(std::min<qint64>(left, timeoutMs));
        if (!socket_->waitForBytesWritten(wait)) {
            if (socket_->error() != QAbstractSocket::SocketTimeoutError)
                break; // closed: what it answered, if anything, is read below
            if (deadline_.hasExpired())
                stopped(url);
            throw SyncError(
                QStringLiteral("the server at %1 did not answer in time").arg(where(url)));
        }
    }
    if (in_.isEmpty() && !more(url))
        return {};
    // One byte is enough to count as an answer: if the connection breaks from here on, the reads
    // below throw and the request is not sent again.
    answered = true;

    Head head;
    for (;;) {
        QByteArray status = line(url);
        // Up to four blank lines before the status line are skipped. If the fifth line is blank
        // too, it has no status number and is refused below as not HTTP.
        for (int blank = 0; status.isEmpty() && blank < 4; ++blank)
            status = line(url);
        const QList<QByteArray> parts = status.split(' ');
        bool number = false;
        // Fresh for each round, so that the fields of an interim answer do not mix with those of
        // the real one.
        head = Head{};
        head.status = parts.size() >= 2 ? parts[1].toInt(&number) : 0;
        if (!parts[0].startsWith("HTTP/1.") || !number || head.status < 100 || head.status > 999)
            throw unreadable(url, QStringLiteral("it is not HTTP"));
        head.http11 = parts[0] == "HTTP/1.1";
        for (int n = 0;; ++n) {
            const QByteArray field = line(url);
            if (field.isEmpty())
                break;
            // Exactly 200 header lines pass and the next one is refused. Lines without a name,
            // skipped below, count as well.
            if (n == maxHeaderLines)
                throw unreadable(url, QStringLiteral("more than %1 header lines").arg(n));
            const qsizetype colon = field.indexOf(':');
            if (colon <= 0)
                continue;
            head.fields.append(
                {field.left(colon).trimmed().toLower(), field.mid(colon + 1).trimmed()});
        }
        if (head.status >= 200 || head.status == 101)
            break; // an interim answer (100 Continue) is followed by the real one
    }

    Response r;
    r.status = head.status;
    r.url = url;
    r.etag = head.field("etag");
    QByteArray body;
    // These answers have no body even when a Content-Length says otherwise; reading one would wait
    // for bytes that never come.
    const bool none = verb == "HEAD" || head.status == 204 || head.status == 304;
    bool delimited = true;
    if (none) {
    } else if (head.field("transfer-encoding").toLower().contains("chunked")) {
        for (;;) {
            const QByteArray sizeLine = line(url);
            bool hex = false;
            // The size is hexadecimal and may be followed by an extension after a semicolon:
            // "1a;x=y" means 26 bytes.
            const qint64 size =
                sizeLine.left(sizeLine.indexOf(';') < 0 ? sizeLine.size() : sizeLine.indexOf(';'))
                    .trimmed()
                    .toLongLong(&hex, 16);
            if (!hex || size < 0)
                throw unreadable(url, QStringLiteral("a broken chunk"));
            if (size == 0) {
                while (!line(url).isEmpty()) {
                } // trailer fields, of no use here
                break;
            }
            if (body.size() + size > maxAnswerBytes)
                throw SyncError(tooLarge(url));
            for (qint64 left = size; left > 0;) {
                const QByteArray part = take(std::min(left, readStep), url);
                append(body, part, url);
                left -= part.size();
            }
            // The line end after the chunk's data. Anything else here means that size and data
            // disagree, and the next size could not be found.
            if (!line(url).isEmpty())
                throw unreadable(url, QStringLiteral("a broken chunk"));
        }
    } else if (head.has("content-length")) {
        bool number = false;
        const qint64 length = head.field("content-length").toLongLong(&number);
        if (!number || length < 0)
            throw unreadable(url, QStringLiteral("a broken Content-Length"));
        // Must come before the reserve below, which would otherwise take as much memory as the
        // server cares to name. It also lets the loop add its parts without append()'s check.
        if (length > maxAnswerBytes)
            throw SyncError(tooLarge(url));
        body.reserve(length);
        for (qint64 left = length; left > 0;) {
            const QByteArray part = take(std::min(left, readStep), url);
            body += part;
            left -= part.size();
        }
    } else {
        // Until the server closes the connection.
        delimited = false;
        for (;;) {
            if (in_.isEmpty() && !more(url))
                break;
            append(body, in_, url);
            in_.clear();
        }
    }
    // Another request may follow only if the end of this answer was known from its framing. A body
    // read until the close, an HTTP/1.0 answer or "Connection: close" ends the connection.
    keep = delimited && head.http11 && !head.field("connection").toLower().contains("close");
    // Callers find the Location of a redirect where the body would be. The body itself was still
    // read above, so that the connection stays usable.
    if (head.status >= 300 && head.status < 400)
        r.body = head.field("location");
    else
        r.body = std::move(body);
    return r;
}

// One request without redirects. The kept connection serves again only if it leads to the same
// endpoint, is still open and has nothing unread, since stray bytes would pass for the start of
// this answer; the zero wait lets the socket notice a close that has already happened.
Response Http::once(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                    const Headers& headers) {
    // Credentials only to the address the user named, and only over a safe road.
    const bool withCredentials =
        !credentials_.user.isEmpty() && sameOrigin(url, origin_) && secure(url);
    QByteArray request = verb + ' ' + target(url) + " HTTP/1.1\r\nHost: " + hostHeader(url) +
                         "\r\nUser-Agent: lembrix-db/" LEMBRIX_VERSION
                         "\r\nAccept-Encoding: identity\r\n";
    for (const auto& [name, value] : headers)
        request += headerValue(name) + ": " + headerValue(value) + "\r\n";
    if (withCredentials) {
        QByteArray pair = credentials_.user.toUtf8() + ':' + credentials_.password;
        QByteArray token = pair.toBase64();
        request += "Authorization: Basic " + token + "\r\n";
        pair.fill('\0');
        token.fill('\0');
    }
    // An empty PUT still states its length of 0, so that the server knows that nothing follows.
    // Other verbs without a body leave the field out.
    if (!body.isEmpty() || verb == "PUT")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;

    // A connection kept from the last request, unless the server closed it meanwhile.
    if (socket_ &&
        (connectedTo_ != endpoint(url) || socket_->state() != QAbstractSocket::ConnectedState ||
         !in_.isEmpty() || socket_->bytesAvailable() > 0 || socket_->waitForReadyRead(0) ||
         socket_->state() != QAbstractSocket::ConnectedState))
        socket_.reset();
    std::optional<Response> answer;
    try {
        // The second round comes only after a kept connection closed without a byte. By then
        // socket_ is null, so that round connects anew and either answers or throws; hence
        // `answer` is set once the loop ends.
        for (int attempt = 0; attempt < 2 && !answer; ++attempt) {
            const bool reused = socket_ != nullptr;
            if (!reused)
                connectTo(url);
            bool keep = false, answered = false;
            Response r = exchange(request, verb, url, keep, answered);
            if (!keep)
                socket_.reset();
            if (answered)
                answer = std::move(r);
            else if (!reused)
                throw SyncError(QStringLiteral("cannot reach the server at %1 (it closed the "
                                               "connection without an answer)")
                                    .arg(where(url)),
                                SyncError::Reason::Unreachable);
            // A kept connection the server had closed before it read the
            // request: once more on a new one.
        }
    } catch (...) {
        // A failure can leave half an answer unread, which the next request would take for its
        // own, so the connection is dropped.
        socket_.reset();
        request.fill('\0');
        throw;
    }
    request.fill('\0');
    // Counts answered requests: each redirect hop is one, a repeated attempt is not. The bytes are
    // those of the bodies, without request lines or headers.
    ++requests_;
    bytes_ += body.size() + answer->body.size();
    Response r = std::move(*answer);

    // A 401 does not reach the caller as a Response but throws here. The message depends on
    // whether the password was sent and refused, no user was given, or the password was held back
    // because the address has another origin.
    if (r.status == 401) {
        if (withCredentials)
            throw SyncError(QStringLiteral("the server at %1 refused the user name or password")
                                .arg(url.host()),
                            SyncError::Reason::Unauthorized);
        if (credentials_.user.isEmpty())
            throw SyncError(QStringLiteral("the server at %1 asks for a user name and password; "
                                           "give --user")
                                .arg(url.host()),
                            SyncError::Reason::Unauthorized);
        throw SyncError(QStringLiteral("%1 asks for a password, but it is not the address you "
                                       "gave; the password goes only there. Give that "
                                       "address instead")
                            .arg(shown(url)));
    }
    return r;
}

} // namespace lembrix::sync
