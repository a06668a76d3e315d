#pragma once
// CalDAV (RFC 4791) and collection sync (RFC 6578), as far as the sync needs:
// finding the calendar, listing what changed, fetching, writing, deleting.
#include "sync/http.h"
#include "sync/server_data.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace lembrix::sync {

// One calendar of an account.
struct CalendarInfo {
    QUrl url;
    QString name; // its display name, else the last part of its path
};

// What an address leads to: the calendar it names, or an account's calendars
// and the home in which new ones are made.
struct Account {
    std::vector<CalendarInfo> calendars;
    QUrl home;          // empty when the address names one calendar
    bool named = false; // the address is a calendar itself
};

class Dav {
public:
    explicit Dav(Http& http) : http_(http) {}

    // The calendar collection that `url` names, or the one found through the
    // well-known address, the principal and its calendar home. `choice` picks
    // one of several by name; without it several are a SyncError naming them.
    CalendarInfo findCalendar(const QUrl& url, const QString& choice);
    // The calendars that `url` leads to, as findCalendar finds them; an account
    // with none is not a failure here. SyncError when it leads to no account.
    Account account(const QUrl& url);
    // A new calendar of events named `name` in the calendar home `home`.
    CalendarInfo makeCalendar(const QUrl& home, const QString& name);

    // Changes since `token` (RFC 6578); an empty token, or one the server no
    // longer accepts, lists every member. Servers without collection sync are
    // listed with their ETags.
    // Asks for the calendar's token and identity first: when the token is
    // `token`, nothing more; when the identity is not `identity` (when known),
    // every member.
    Changes changesSince(const QUrl& collection, const QString& token, const QString& identity);
    // The list of changes since `token` itself; `moved`: the calendar's token
    // is known to be another, so that a list naming nothing is not believed.
    Changes listing(const QUrl& collection, const QString& token, bool moved = false);

    // The ETag and the data of each path; a path missing from the result is gone.
    std::map<QString, Fetched> fetch(const QUrl& collection, const std::vector<QString>& paths);

    WriteResult create(const QUrl& collection, const QString& path, const QByteArray& data);
    WriteResult replace(const QUrl& collection, const QString& path, const QByteArray& etag,
                        const QByteArray& data);
    WriteResult remove(const QUrl& collection, const QString& path, const QByteArray& etag);

private:
    struct Found;
    CalendarInfo searchCalendar(const QUrl& url, const QString& choice);
    struct Now {
        std::optional<QString> token;
        QString identity; // its DAV:resource-id, when the server gives one
    };
    Now now(const QUrl& collection);
    std::optional<CalendarInfo> asCalendar(const QUrl& url, Found& found, int* status = nullptr);
    std::vector<CalendarInfo> calendarsIn(const QUrl& home);
    Changes listAll(const QUrl& collection);

    Http& http_;
};

// A member path made absolute against the collection, decoded, for comparing.
QString memberPath(const QUrl& collection, const QString& href);

// `path` names a member of the collection itself: one name right under its
// path, no "." or "..", no slash however written.
bool insideCollection(const QUrl& collection, const QString& path);

// The path of the member `href` names, when it is a member of the collection
// on the collection's own server; none for anything else.
std::optional<QString> memberOf(const QUrl& collection, const QString& href);

} // namespace lembrix::sync
