/*
 * Speaks CalDAV through `http_`: leads from an address to a calendar, lists its changes, fetches
 * events and writes them. XML answers become a Multistatus whose properties are looked up by
 * namespace and name. Changes are asked for by sync token, starting over with a full listing, or
 * with a plain PROPFIND, when the server does not go along. Hrefs for members pass through
 * memberOf, so the paths given by a listing match the keys that fetch returns. Reading methods
 * throw SyncError, while the writes turn the server's status into a WriteResult.
 */
#include "sync/dav.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <set>

namespace lembrix::sync {

namespace {

const QString davNs = QStringLiteral("DAV:");
const QString calNs = QStringLiteral("urn:ietf:params:xml:ns:caldav");
// Paths asked for in one request: 250 of them go out as 100, 100 and 50.
constexpr size_t fetchBatch = 100;
constexpr int maxListingParts = 1000;

// One property of a response: its text, the hrefs inside it, and its child
// elements by qualified name (with their "name" attributes, for component sets).
struct Prop {
    // The text takes in that of nested elements, and the hrefs are gathered at any depth.
    // `children` holds direct children only, and `names` runs parallel to it, with an empty entry
    // for a child without the attribute.
    QString text;
    QStringList hrefs;
    QStringList children;
    QStringList names;
};

// A property the server reports with a failure status is left out of `props`, so the lookups
// cannot tell it from one never mentioned.
struct DavResponse {
    QString href;
    int status = 0;                // of the response itself, when it gives one
    std::map<QString, Prop> props; // those with a 2xx status, by qualified name
};

struct Multistatus {
    std::vector<DavResponse> responses;
    QString syncToken;
};

// Gives for instance "DAV:href", whatever prefix the server chose for the namespace.
QString qualified(const QXmlStreamReader& x) {
    return x.namespaceUri().toString() + x.name().toString();
}

// "HTTP/1.1 404 Not Found" gives 404. A line with fewer than two words, or without a number in
// second place, gives 0, which no caller takes for a success.
int statusOf(const QString& line) {
    const QStringList parts = line.simplified().split(' ');
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

// Expects the reader on the property's start element and leaves it on the matching end element, so
// the caller's loop goes on with the next sibling.
Prop readProp(QXmlStreamReader& x) {
    Prop p;
    int depth = 1;
    bool inHref = false;
    // A broken document also counts as being at the end, so this cannot loop forever; parse
    // reports the error afterwards.
    while (depth > 0 && !x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (depth == 1) {
                p.children << qualified(x);
                p.names << x.attributes().value(QStringLiteral("name")).toString();
            }
            inHref = qualified(x) == davNs + "href";
            // Each href starts as an empty string and grows piece by piece, as the reader may hand
            // over its text in several parts.
            if (inHref)
                p.hrefs << QString();
            ++depth;
        } else if (x.isEndElement()) {
            inHref = false;
            --depth;
        } else if (x.isCharacters()) {
            p.text += x.text();
            if (inHref)
                p.hrefs.last() += x.text().trimmed();
        }
    }
    return p;
}

// The status may stand after the properties, so they are collected first and judged once the whole
// element is read.
void readPropstat(QXmlStreamReader& x, DavResponse& r) {
    std::map<QString, Prop> props;
    int status = 0;
    while (x.readNextStartElement()) {
        const QString name = qualified(x);
        if (name == davNs + "prop") {
            while (x.readNextStartElement()) {
                const QString prop = qualified(x);
                props[prop] = readProp(x);
            }
        } else if (name == davNs + "status") {
            status = statusOf(x.readElementText());
        } else {
            x.skipCurrentElement();
        }
    }
    // Without a status line the value is still 0 and the properties are dropped. merge keeps what
    // is already there: of a property given twice, the first one stays.
    if (status >= 200 && status < 300)
        r.props.merge(props);
}

Multistatus parse(const QByteArray& body) {
    Multistatus ms;
    QXmlStreamReader x(body);
    // Rules out answers that carry the right HTTP status but some other content, such as a web
    // page.
    if (!x.readNextStartElement() || qualified(x) != davNs + "multistatus")
        throw SyncError(QStringLiteral("the server's answer is not a WebDAV multistatus"));
    while (x.readNextStartElement()) {
        const QString name = qualified(x);
        if (name == davNs + "response") {
            DavResponse r;
            while (x.readNextStartElement()) {
                const QString part = qualified(x);
                if (part == davNs + "href")
                    r.href = x.readElementText().trimmed();
                else if (part == davNs + "status")
                    r.status = statusOf(x.readElementText());
                else if (part == davNs + "propstat")
                    readPropstat(x, r);
                else
                    x.skipCurrentElement();
            }
            ms.responses.push_back(std::move(r));
        } else if (name == davNs + "sync-token") {
            ms.syncToken = x.readElementText().trimmed();
        } else {
            x.skipCurrentElement();
        }
    }
    // The loops above simply stop at a broken spot, so the check comes last. Without it, a body
    // cut off halfway would pass for a short but whole list, and the events missing from it would
    // look gone.
    if (x.hasError())
        throw SyncError(
            QStringLiteral("the server's answer cannot be read (%1)").arg(x.errorString()));
    return ms;
}

// For text placed inside a request's XML: a name, a token or a path with an ampersand would
// otherwise break the document.
QByteArray escaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

const Headers xmlBody{{"Content-Type", "application/xml; charset=utf-8"}};

Headers withDepth(const char* depth) {
    Headers h = xmlBody;
    h.append(qMakePair(QByteArray("Depth"), QByteArray(depth)));
    return h;
}

// Takes scheme, host and port from `base` and only the path from the caller; a query or fragment
// of the base does not carry over.
QUrl urlOf(const QUrl& base, const QString& path) {
    QUrl u = base;
    u.setPath(path, QUrl::TolerantMode); // as the server named it, escapes and all
    u.setQuery(QString());
    u.setFragment(QString());
    return u;
}

// "/dav/work/" becomes "/dav/work", while a lone "/" stays.
QString trimmedPath(QString path) {
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// The decoded last part of the path: "work" for "/dav/work/", and empty for "/".
QString lastSegment(const QUrl& url) {
    const QString path = trimmedPath(url.path(QUrl::FullyDecoded));
    return path.mid(path.lastIndexOf('/') + 1);
}

const QByteArray discoveryBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop>"
    "<d:resourcetype/><d:displayname/><d:current-user-principal/><c:calendar-home-set/>"
    "<c:supported-calendar-component-set/></d:prop></d:propfind>";

bool isCalendar(const DavResponse& r) {
    const auto type = r.props.find(davNs + "resourcetype");
    return type != r.props.end() && type->second.children.contains(calNs + "calendar");
}

// A calendar that does not say what it holds counts as holding events; one that names only other
// components, such as VTODO, does not.
bool holdsEvents(const DavResponse& r) {
    const auto set = r.props.find(calNs + "supported-calendar-component-set");
    return set == r.props.end() || set->second.names.isEmpty() ||
           set->second.names.contains(QStringLiteral("VEVENT"), Qt::CaseInsensitive);
}

QString displayName(const DavResponse& r, const QUrl& url) {
    const auto name = r.props.find(davNs + "displayname");
    const QString text = name == r.props.end() ? QString() : name->second.text.trimmed();
    return text.isEmpty() ? lastSegment(url) : text;
}

// Empty both when the property is missing and when it has no href; the callers test for just that.
QString firstHref(const DavResponse& r, const QString& prop) {
    const auto p = r.props.find(prop);
    return p == r.props.end() || p->second.hrefs.isEmpty() ? QString() : p->second.hrefs.first();
}

} // namespace

// Resolves relative and absolute hrefs alike: "a.ics" in "/cal/" gives "/cal/a.ics". The slash at
// the end goes, so that a collection named with or without it compares equal.
QString memberPath(const QUrl& collection, const QString& href) {
    return trimmedPath(collection.resolved(QUrl(href)).path(QUrl::FullyEncoded));
}

bool insideCollection(const QUrl& collection, const QString& path) {
    QString base = collection.path(QUrl::FullyEncoded);
    // The slash keeps "/cal" from matching "/calendar/a.ics".
    if (!base.endsWith('/'))
        base += '/';
    if (!path.startsWith(base))
        return false;
    // What follows the collection must be a single name. It is checked decoded as well, since
    // "a%2Fb.ics" or "%2E%2E" shows its slash or its dots only then.
    const QString name = path.mid(base.size());
    const QString decoded = QUrl::fromPercentEncoding(name.toUtf8());
    return !name.isEmpty() && !name.contains('/') && !decoded.contains('/') &&
           !decoded.contains('\\') && decoded != QLatin1String(".") &&
           decoded != QLatin1String("..");
}

// Gives the member's path in the one form used as a key throughout, or nothing when the href leads
// to another origin or is not directly in the collection. listing and listAll set such hrefs aside
// in `outside`; fetch passes over them.
std::optional<QString> memberOf(const QUrl& collection, const QString& href) {
    const QUrl at = collection.resolved(QUrl(href));
    if (!at.isValid() || !sameOrigin(at, collection))
        return std::nullopt;
    const QString path = trimmedPath(at.path(QUrl::FullyEncoded));
    if (!insideCollection(collection, path))
        return std::nullopt;
    return path;
}

// Filled over several calls of asCalendar. The first principal and the first home found are kept.
struct Dav::Found {
    QUrl principal;
    QUrl home;
};

// Returns the calendar when the address is one. Otherwise it notes in `found` where the answer
// points, so callers may ignore the result and look there.
std::optional<CalendarInfo> Dav::asCalendar(const QUrl& url, Found& found, int* status) {
    const Response r = http_.send("PROPFIND", url, discoveryBody, withDepth("0"), true);
    if (status)
        *status = r.status;
    // Not an error here, since account tries other addresses next; `status` lets it tell why the
    // first one failed.
    if (r.status != 207)
        return std::nullopt;
    const Multistatus ms = parse(r.body);
    if (ms.responses.empty())
        return std::nullopt;
    const DavResponse& first = ms.responses.front();
    if (isCalendar(first))
        return CalendarInfo{r.url, displayName(first, r.url)};
    const QString home = firstHref(first, calNs + "calendar-home-set");
    const QString principal = firstHref(first, davNs + "current-user-principal");
    // Resolved against the address in the response, which after a redirect is not the one asked
    // for.
    if (!home.isEmpty() && found.home.isEmpty())
        found.home = r.url.resolved(QUrl(home));
    if (!principal.isEmpty() && found.principal.isEmpty())
        found.principal = r.url.resolved(QUrl(principal));
    return std::nullopt;
}

// Depth 1 lists the home and what lies directly in it. The home itself falls out unless it says it
// is a calendar.
std::vector<CalendarInfo> Dav::calendarsIn(const QUrl& home) {
    const Response r = http_.send("PROPFIND", home, discoveryBody, withDepth("1"), true);
    if (r.status != 207)
        throw SyncError(QStringLiteral("the calendar home %1 cannot be listed (HTTP %2)")
                            .arg(shown(home))
                            .arg(r.status));
    std::vector<CalendarInfo> all;
    for (const DavResponse& d : parse(r.body).responses)
        if (isCalendar(d) && holdsEvents(d)) {
            const QUrl url = r.url.resolved(QUrl(d.href));
            // Calendars on another origin than the one that answered are left out without an
            // error.
            if (sameOrigin(url, r.url))
                all.push_back({url, displayName(d, url)});
        }
    return all;
}

Account Dav::account(const QUrl& url) {
    Found found;
    int status = 0;
    if (std::optional<CalendarInfo> c = asCalendar(url, found, &status))
        return {{*c}, QUrl(), true};
    // A 404 for a definite path ends the search at once. For the bare root it does not, as the
    // well-known address may still lead on.
    if (status == 404 && url.path().size() > 1)
        throw SyncError(QStringLiteral("found no calendar at %1: the server has nothing there "
                                       "(HTTP 404)")
                            .arg(shown(url)),
                        SyncError::Reason::NoCalendar);
    // Asked only when the first answer pointed nowhere. From here on the calls are made for what
    // they put in `found`: a principal leads to its home, and the home to the calendars.
    if (found.home.isEmpty() && found.principal.isEmpty())
        asCalendar(url.resolved(QUrl(QStringLiteral("/.well-known/caldav"))), found);
    if (found.home.isEmpty() && !found.principal.isEmpty())
        asCalendar(found.principal, found);
    if (found.home.isEmpty())
        throw SyncError(QStringLiteral("found no calendar at %1: it is not a calendar, and "
                                       "neither it nor the server's well-known address "
                                       "leads to one")
                            .arg(shown(url)),
                        SyncError::Reason::NoCalendar);
    return {calendarsIn(found.home), found.home, false};
}

CalendarInfo Dav::makeCalendar(const QUrl& home, const QString& name) {
    // Checked before anything is sent, because the home comes from the server's answers and may
    // lie elsewhere.
    if (!sameOrigin(home, http_.origin()))
        throw SyncError(QStringLiteral("the account's calendars are at %1, on another server; "
                                       "a calendar is made only on the server you name; nothing "
                                       "was sent")
                            .arg(shown(home)));
    // The address keeps only ASCII letters and digits in lower case: "Casa 2" becomes "casa2". A
    // name with none of them becomes "calendar". The full name goes into the display name.
    QString slug;
    for (const QChar c : name.toLower())
        if (c.isLetterOrNumber() && c.unicode() < 128)
            slug += c;
    if (slug.isEmpty())
        slug = QStringLiteral("calendar");
    QUrl url = home;
    // Without the closing slash the slug would run into the home's last segment.
    if (!url.path().endsWith('/'))
        url.setPath(url.path() + '/');
    url.setPath(url.path() + slug + '/');
    const QByteArray body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<c:mkcalendar xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop>"
        "<d:displayname>" +
        escaped(name) +
        "</d:displayname><c:supported-calendar-component-set><c:comp name=\"VEVENT\"/>"
        "</c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>";
    const Response r = http_.send("MKCALENDAR", url, body, xmlBody);
    // Any status but 201 is a failure, including a refusal because the address is already taken.
    if (r.status != 201)
        throw SyncError(QStringLiteral("the server did not make the calendar %1 at %2 (HTTP %3)")
                            .arg(name, shown(url))
                            .arg(r.status));
    return {url, name};
}

CalendarInfo Dav::findCalendar(const QUrl& url, const QString& choice) {
    CalendarInfo c = searchCalendar(url, choice);
    // What is sent goes to the server named, whatever a redirect says.
    if (!sameOrigin(c.url, url))
        throw SyncError(QStringLiteral("%1 leads to the calendar %2, on another server; "
                                       "appointments are sent only to the server you name: give "
                                       "that address if it is yours; nothing was sent")
                            .arg(shown(url), shown(c.url)));
    return c;
}

// An address that is itself a calendar wins and `choice` is not looked at. Otherwise a given
// choice has to match, even if the account has a single calendar; without a choice, only a single
// calendar is taken.
CalendarInfo Dav::searchCalendar(const QUrl& url, const QString& choice) {
    const Account found = account(url);
    if (found.named)
        return found.calendars.front();
    const std::vector<CalendarInfo>& calendars = found.calendars;
    if (calendars.empty())
        throw SyncError(QStringLiteral("the account at %1 has no calendar").arg(shown(url)),
                        SyncError::Reason::NoCalendar);
    QStringList names;
    for (const CalendarInfo& c : calendars)
        names << QStringLiteral("  %1 (%2)").arg(c.name, shown(c.url));
    if (!choice.isEmpty()) {
        // Matches the display name or the address's last segment, with upper and lower case told
        // apart. When two calendars match, the first listed is taken.
        for (const CalendarInfo& c : calendars)
            if (c.name == choice || lastSegment(c.url) == choice)
                return c;
        throw SyncError(QStringLiteral("the account at %1 has no calendar named \"%2\"; its "
                                       "calendars are:\n%3")
                            .arg(shown(url), choice, names.join('\n')),
                        SyncError::Reason::NoCalendar);
    }
    if (calendars.size() == 1)
        return calendars.front();
    throw SyncError(QStringLiteral("the account at %1 has %2 calendars; choose one with "
                                   "--calendar NAME:\n%3")
                        .arg(shown(url))
                        .arg(calendars.size())
                        .arg(names.join('\n')));
}

Dav::Now Dav::now(const QUrl& collection) {
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:sync-token/><d:resource-id/>"
                            "</d:prop></d:propfind>";
    const Response r = http_.send("PROPFIND", collection, body, withDepth("0"));
    // Only a missing calendar is an error. Any other refusal gives an empty Now, and changesSince
    // then goes by a listing.
    if (r.status == 404)
        throw SyncError(QStringLiteral("the calendar %1 does not exist").arg(shown(collection)));
    Now n;
    if (r.status != 207)
        return n;
    const Multistatus ms = parse(r.body);
    for (const DavResponse& d : ms.responses) {
        const auto token = d.props.find(davNs + "sync-token");
        // A blank token counts as none.
        if (token != d.props.end() && !token->second.text.trimmed().isEmpty())
            n.token = token->second.text.trimmed();
        const auto id = d.props.find(davNs + "resource-id");
        if (id != d.props.end() && !id->second.hrefs.isEmpty())
            n.identity = id->second.hrefs.first();
        if (n.token || !n.identity.isEmpty())
            break;
    }
    return n;
}

Changes Dav::changesSince(const QUrl& collection, const QString& token, const QString& identity) {
    // The calendar's token and identity now. Another identity: another
    // calendar at the same address (deleted and made again), listed whole.
    // The same token: nothing changed. Another token, and a list of changes
    // that names nothing: not to be believed either (a calendar made again
    // that answers the old one's token as if nothing had happened).
    const Now n = now(collection);
    Changes c;
    // Identities are compared only when both are known, so a server that gives none does not force
    // a whole listing each time.
    if (!identity.isEmpty() && !n.identity.isEmpty() && n.identity != identity)
        c = listing(collection, QString(), false);
    else if (!token.isEmpty() && n.token && *n.token == token)
        c.token = token;
    else
        c = listing(collection, token, n.token.has_value());
    // The identity seen now goes out with the changes, whichever branch made them, so that it can
    // be handed in at the next call.
    c.identity = n.identity;
    return c;
}

// An empty `token` asks for the whole calendar. `moved` says that the server showed a current
// token, which the caller has found to differ from the one passed in, so an empty list is not
// taken at its word.
Changes Dav::listing(const QUrl& collection, const QString& token, bool moved) {
    const QString self = memberPath(collection, collection.path(QUrl::FullyEncoded));
    Changes c;
    c.complete = token.isEmpty();
    QString at = token;
    bool retried = false;
    for (int round = 1;; ++round) {
        const QByteArray body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" +
            escaped(at) +
            "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop>"
            "</d:sync-collection>";
        const Response r = http_.send("REPORT", collection, body, xmlBody);
        if (r.status == 404)
            throw SyncError(
                QStringLiteral("the calendar %1 does not exist").arg(shown(collection)));
        if (r.status != 207) {
            // A refused token is given up once: "t1" answered with 403 leads to a second round
            // with an empty token. If that is refused too, `retried` and the empty `at` lead to
            // listAll instead of another round.
            if (!at.isEmpty() && !retried && (r.status == 403 || r.status == 409)) {
                // The token has expired: start over with a full listing.
                c = Changes{};
                c.complete = true;
                at.clear();
                retried = true;
                continue;
            }
            // Also the way for servers that do not know this report. Parts gathered so far are
            // discarded, as listAll returns a whole listing of its own.
            return listAll(collection);
        }
        const Multistatus ms = parse(r.body);
        bool truncated = false;
        // Compared with the size after this part, to tell whether it brought anything new.
        const size_t before = c.members.size() + c.removed.size();
        // Applies to the first part only, where `at` is still the token passed in: a later part
        // may rightly be empty. It starts over with a full listing, once.
        if (moved && !retried && at == token && ms.responses.empty()) {
            c = Changes{};
            c.complete = true;
            at.clear();
            retried = true;
            continue;
        }
        for (const DavResponse& d : ms.responses) {
            // The collection's own entry is no event. Its status matters, though: 507 there says
            // that the list was cut short and more follows.
            if (memberPath(collection, d.href) == self) {
                truncated = truncated || d.status == 507;
                continue;
            }
            const std::optional<QString> member = memberOf(collection, d.href);
            if (!member) {
                c.outside.push_back(d.href);
                continue;
            }
            const QString& path = *member;
            if (d.status == 404) {
                // An earlier part may have listed the event as present, so it is taken out there
                // before it counts as removed.
                c.members.erase(path);
                c.removed.push_back(path);
                continue;
            }
            const auto etag = d.props.find(davNs + "getetag");
            // A missing etag is stored as empty; replace and remove then send no If-Match header.
            c.members[path] = etag == d.props.end() ? QByteArray() : etag->second.text.toUtf8();
        }
        c.token = ms.syncToken;
        // Done when the list is whole. A cut list without a new token also ends here, as there is
        // no point to go on from.
        if (!truncated || c.token.isEmpty() || c.token == at)
            return c;
        // A part that brings nothing new, or parts without end, is a server gone astray.
        if (c.members.size() + c.removed.size() == before || round == maxListingParts)
            throw SyncError(QStringLiteral("the calendar %1 keeps saying its list of changes is "
                                           "cut short, without giving the rest; nothing was "
                                           "changed")
                                .arg(shown(collection)));
        // The next part starts from the token this one ended with.
        at = c.token;
    }
}

// Lists by a plain PROPFIND, which gives no sync token: the result's token stays empty, and a
// later call made with it asks for everything again.
Changes Dav::listAll(const QUrl& collection) {
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getetag/>"
                            "</d:prop></d:propfind>";
    const Response r = http_.send("PROPFIND", collection, body, withDepth("1"));
    if (r.status == 404)
        throw SyncError(QStringLiteral("the calendar %1 does not exist").arg(shown(collection)));
    if (r.status != 207)
        throw SyncError(QStringLiteral("the calendar %1 cannot be listed (HTTP %2)")
                            .arg(shown(collection))
                            .arg(r.status));
    const QString self = memberPath(collection, collection.path(QUrl::FullyEncoded));
    Changes c;
    c.complete = true;
    for (const DavResponse& d : parse(r.body).responses) {
        const auto type = d.props.find(davNs + "resourcetype");
        // The collection is recognized by its path too, as its entry may come without a resource
        // type. Collections inside it are skipped because they are not events.
        if (memberPath(collection, d.href) == self ||
            (type != d.props.end() && type->second.children.contains(davNs + "collection")))
            continue;
        const std::optional<QString> member = memberOf(collection, d.href);
        if (!member) {
            c.outside.push_back(d.href);
            continue;
        }
        const QString& path = *member;
        const auto etag = d.props.find(davNs + "getetag");
        c.members[path] = etag == d.props.end() ? QByteArray() : etag->second.text.toUtf8();
    }
    return c;
}

// The result may hold fewer events than were asked for, and callers must allow for it. With no
// paths, nothing is sent.
std::map<QString, Fetched> Dav::fetch(const QUrl& collection, const std::vector<QString>& paths) {
    std::map<QString, Fetched> all;
    for (size_t i = 0; i < paths.size(); i += fetchBatch) {
        QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<c:calendar-multiget xmlns:d=\"DAV:\" "
                          "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:getetag/>"
                          "<c:calendar-data/></d:prop>";
        for (size_t j = i; j < std::min(paths.size(), i + fetchBatch); ++j)
            body += "<d:href>" + escaped(urlOf(collection, paths[j]).path(QUrl::FullyEncoded)) +
                    "</d:href>";
        body += "</c:calendar-multiget>";
        const Response r = http_.send("REPORT", collection, body, withDepth("1"));
        if (r.status != 207)
            throw SyncError(QStringLiteral("the calendar %1 did not give its events (HTTP %2)")
                                .arg(shown(collection))
                                .arg(r.status));
        for (const DavResponse& d : parse(r.body).responses) {
            const auto data = d.props.find(calNs + "calendar-data");
            // An event without data, such as one deleted since the listing, is left out instead of
            // failing the batch.
            if (data == d.props.end())
                continue;
            const std::optional<QString> member = memberOf(collection, d.href);
            if (!member)
                continue; // named by no listing of ours: not one of the paths asked for
            const auto etag = d.props.find(davNs + "getetag");
            // The etag is the one that came with this data, not the listing's, which may be older.
            all[*member] = {etag == d.props.end() ? QByteArray() : etag->second.text.toUtf8(),
                            data->second.text.toUtf8()};
        }
    }
    return all;
}

namespace {

constexpr qsizetype maxReasonChars = 200;

// Runs of white space become one space. A text of 201 characters is cut to 199 and an ellipsis, so
// the result has at most 200.
QString shortened(const QString& text) {
    const QString t = text.simplified();
    return t.size() <= maxReasonChars ? t : t.left(maxReasonChars - 1) + QChar(0x2026);
}

// What a refusal's body says: the name of the precondition an XML error
// names and its description, or a short text of any other body.
QString reasonOf(const QByteArray& body) {
    QXmlStreamReader x(body);
    // Any other body, XML or not, is treated as plain text or HTML below.
    if (x.readNextStartElement() && qualified(x) == davNs + "error") {
        QStringList parts;
        while (x.readNextStartElement()) {
            if (x.name() == QLatin1String("responsedescription")) {
                parts << shortened(x.readElementText(QXmlStreamReader::IncludeChildElements));
            } else {
                // Put in front, so that the precondition's name comes before the description
                // whichever the server wrote first. The name alone can matter: the advice given
                // for a refusal looks for "quota" in this text.
                parts.prepend(x.name().toString());
                x.skipCurrentElement();
            }
        }
        // Without this, an empty description would leave a stray colon.
        parts.removeAll(QString());
        return shortened(parts.join(QStringLiteral(": ")));
    }
    QString text = QString::fromUtf8(body);
    if (text.contains('<')) { // HTML: the words of its body, not the server's signature
        static const QRegularExpression aside(
            QStringLiteral("<(head|title|address|style|script)\\b.*?</\\1\\s*>"),
            QRegularExpression::CaseInsensitiveOption |
                QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        // Must go before the tags are stripped, because it needs them to find where such an
        // element ends. Tags then become spaces so that the words on either side do not run
        // together.
        text.remove(aside);
        text.replace(tag, QStringLiteral(" "));
    }
    return shortened(text);
}

// A 412 means that the condition sent along did not hold: for create an event is there already,
// for the others it is no longer the version known here. It gets its own flag and no reason, since
// the appliers do not count it as a refusal.
WriteResult written(const Response& r) {
    WriteResult w;
    w.status = r.status;
    if (r.status >= 200 && r.status < 300) {
        w.done = true;
        w.etag = r.etag;
    } else if (r.status == 412) {
        w.changedMeanwhile = true;
    } else {
        w.reason = reasonOf(r.body);
    }
    return w;
}

} // namespace

// The If-None-Match header makes the server store the data only where nothing exists yet, so a
// repeated creation cannot overwrite an event.
WriteResult Dav::create(const QUrl& collection, const QString& path, const QByteArray& data) {
    return written(
        http_.send("PUT", urlOf(collection, path), data,
                   {{"Content-Type", "text/calendar; charset=utf-8"}, {"If-None-Match", "*"}}));
}

WriteResult Dav::replace(const QUrl& collection, const QString& path, const QByteArray& etag,
                         const QByteArray& data) {
    Headers h{{"Content-Type", "text/calendar; charset=utf-8"}};
    // With an etag, the server replaces only the version this change was made from and answers 412
    // for any other.
    if (!etag.isEmpty())
        h.append(qMakePair(QByteArray("If-Match"), etag));
    return written(http_.send("PUT", urlOf(collection, path), data, h));
}

WriteResult Dav::remove(const QUrl& collection, const QString& path, const QByteArray& etag) {
    Headers h;
    if (!etag.isEmpty())
        h.append(qMakePair(QByteArray("If-Match"), etag));
    const Response r = http_.send("DELETE", urlOf(collection, path), {}, h);
    // Already gone is what was wanted, so it counts as done. A deletion repeated after a cut run
    // thus succeeds as well.
    if (r.status == 404) {
        WriteResult gone;
        gone.done = true;
        return gone;
    }
    return written(r);
}

} // namespace lembrix::sync
