#include "sync/http.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

namespace lembrix::sync {

namespace {

constexpr int timeoutMs = 60000;
constexpr int maxRedirects = 5;
// The most an answer may hold; a calendar of many thousand events fits well.
constexpr qint64 maxAnswerBytes = qint64(64) << 20;
constexpr qint64 readAheadBytes = qint64(1) << 20;

bool secure(const QUrl& url) {
    return url.scheme() == QLatin1String("https") ||
           (url.scheme() == QLatin1String("http") && isLoopback(url.host()));
}

} // namespace

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString shown(const QUrl& url) {
    return url.toString(QUrl::RemoveUserInfo);
}

Http::Http(const QUrl& origin, Credentials credentials)
    : origin_(origin), credentials_(std::move(credentials)) {
    if (origin.scheme() != QLatin1String("https") && origin.scheme() != QLatin1String("http"))
        throw SyncError(
            QStringLiteral("%1 is not an http:// or https:// address").arg(shown(origin)));
    if (!credentials_.user.isEmpty() && !secure(origin))
        throw SyncError(QStringLiteral("the password would travel unencrypted to %1; use an "
                                       "https:// address (plain http:// only reaches this "
                                       "machine)")
                            .arg(origin.host()));
    // Redirects are followed here, by the rules above, never by the library.
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

Http::~Http() {
    credentials_.password.fill('\0');
}

bool Http::sameOrigin(const QUrl& url) const {
    return url.scheme() == origin_.scheme() &&
           url.host().compare(origin_.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
               origin_.port(origin_.scheme() == QLatin1String("https") ? 443 : 80);
}

Response Http::send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                    const Headers& headers, bool follow) {
    QUrl at = url;
    for (int hop = 0;; ++hop) {
        Response r = once(verb, at, body, headers);
        const bool redirect = r.status == 301 || r.status == 302 || r.status == 303 ||
                              r.status == 307 || r.status == 308;
        if (!redirect || !follow)
            return r;
        if (hop == maxRedirects)
            throw SyncError(QStringLiteral("%1 redirects too many times").arg(shown(url)));
        const QUrl next = at.resolved(QUrl(QString::fromUtf8(r.body)));
        if (!next.isValid() || next.isEmpty())
            throw SyncError(QStringLiteral("%1 redirects to a bad address").arg(shown(at)));
        if (!credentials_.user.isEmpty() && !secure(next))
            throw SyncError(QStringLiteral("%1 redirects to %2, where the password would "
                                           "travel unencrypted; not followed")
                                .arg(shown(at), shown(next)));
        at = next;
    }
}

Response Http::once(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                    const Headers& headers) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("User-Agent", "lembrix-db/" LEMBRIX_VERSION);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // Credentials only to the address the user named, and only over a safe road.
    const bool withCredentials = !credentials_.user.isEmpty() && sameOrigin(url) && secure(url);
    if (withCredentials) {
        QByteArray pair = credentials_.user.toUtf8() + ':' + credentials_.password;
        request.setRawHeader("Authorization", "Basic " + pair.toBase64());
        pair.fill('\0');
    }
    QNetworkReply* reply = manager_.sendCustomRequest(request, verb, body);
    QStringList sslProblems;
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            sslProblems << e.errorString();
    });
    // Read as it comes, a little at a time, so that an answer past the bound
    // is cut off, not held: the library reads no further ahead than this.
    reply->setReadBufferSize(readAheadBytes);
    QByteArray answer;
    bool tooLarge = false;
    const auto cutOff = [&] {
        tooLarge = true;
        answer = QByteArray();
        reply->abort();
    };
    // The room for the answer is taken once (the pages are only used as it
    // comes): growing it step by step would hold the old copy beside the new.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        // Again now that the headers came: a bound set before the library's
        // network thread had the answer's reader in hand does not reach it.
        reply->setReadBufferSize(readAheadBytes);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (tooLarge || !length.isValid())
            return;
        if (length.toLongLong() > maxAnswerBytes)
            cutOff();
        else
            answer.reserve(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        if (tooLarge)
            return;
        const qint64 size = answer.size() + reply->bytesAvailable();
        if (size > maxAnswerBytes) {
            cutOff();
            return;
        }
        if (size > answer.capacity())
            answer.reserve(size > readAheadBytes ? maxAnswerBytes : readAheadBytes);
        answer += reply->readAll();
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    ++requests_;
    bytes_ += body.size();
    tooLarge = tooLarge || answer.size() + reply->bytesAvailable() > maxAnswerBytes;
    if (tooLarge) {
        reply->deleteLater();
        throw SyncError(QStringLiteral("the server's answer to %1 is larger than %2 MB; nothing "
                                       "more is read from it")
                            .arg(shown(url))
                            .arg(maxAnswerBytes >> 20));
    }

    Response r;
    r.url = url;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer += reply->readAll();
    r.body = std::move(answer);
    bytes_ += r.body.size();
    r.etag = reply->rawHeader("ETag");
    if (r.status >= 300 && r.status < 400)
        r.body = reply->rawHeader("Location");
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();

    if (r.status == 0) {
        const QString where =
            url.host() + (url.port() > 0 ? ':' + QString::number(url.port()) : QString());
        if (!sslProblems.isEmpty() || error == QNetworkReply::SslHandshakeFailedError)
            throw SyncError(
                QStringLiteral("the certificate of %1 cannot be trusted (%2); "
                               "nothing was sent")
                    .arg(where, sslProblems.isEmpty() ? errorText : sslProblems.join("; ")),
                SyncError::Reason::Certificate);
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw SyncError(QStringLiteral("the server at %1 did not answer in time").arg(where),
                            SyncError::Reason::Unreachable);
        throw SyncError(QStringLiteral("cannot reach the server at %1 (%2)").arg(where, errorText),
                        error == QNetworkReply::HostNotFoundError ? SyncError::Reason::HostNotFound
                                                                  : SyncError::Reason::Unreachable);
    }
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
