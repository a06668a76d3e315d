#pragma once
// What a calendar on the server holds and answers, as plain data: the planner
// reads it and the applier is told it, neither of them speaking to the server.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace lembrix::sync {

// What changed in the collection since a sync token (or everything, when the
// listing is complete): member path -> ETag, and the paths removed.
struct Changes {
    std::map<QString, QByteArray> members;
    std::vector<QString> removed;
    bool complete = false; // every member is listed; the unlisted ones are gone
    QString token;         // empty when the server offers none
    QString identity;      // the calendar's resource id, when the server gives one
    QStringList outside;   // hrefs the server named that are no member of the collection
};

struct Fetched {
    QByteArray etag;
    QByteArray data;
};

// The outcome of a write the server may refuse.
struct WriteResult {
    bool done = false;
    bool changedMeanwhile = false; // 412: the server's copy is not the one we knew
    QByteArray etag;               // when the server gave it
    int status = 0;                // the server's answer
    QString reason;                // why not, as the server says it, when it does
};

} // namespace lembrix::sync
