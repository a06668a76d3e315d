#pragma once
// What one sync run does, decided from three views without any I/O: what the
// last run agreed on (the base), what the table holds now and what the server
// holds now. Each appointment is decided field by field (day and time,
// description): a field changed on one side takes that side's value; changed
// on both to different values, the server's value wins and the plan says so.
#include "sync/event_data.h"
#include "sync/server_data.h"
#include "sync/state.h"

#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace lembrix::sync {

// One server event as this run sees it.
struct Remote {
    QByteArray etag;
    QByteArray data;
    ServerEvent event;
    bool changed = false; // its ETag differs from the base's: read anew this run
    bool unknown = false; // listed, but its data could not be had or read this run
};

// The server now. A base event neither listed nor gone is taken as unchanged
// when its data is at hand (the run fills it in), else left alone.
struct ServerNow {
    std::map<QString, Remote> events;
    std::set<QString> gone; // only on evidence: a 404 entry, or missing from a complete listing
    // Creations sent before whose answer never came, not listed this run: the
    // write may still be on its way, so they are sent again under their names.
    std::set<QString> unsent;
    bool incomplete = false; // some event could not be had: the listing's token must wait
};

// The events to read anew: new, or listed with another ETag than the base's.
std::vector<QString> toFetch(const Base& base, const Changes& changes);

// The server as the planner sees it: the listing, what was read anew, and the
// base's copies of the rest. `notes` gets what the run reports about them.
// store::exchange::TooManyAppointments when the events give more appointments
// in all than a file may.
ServerNow serverView(const Base& base, const Changes& changes,
                     const std::map<QString, Fetched>& fetched, const QDate& from, const QDate& to,
                     QStringList& notes);

// A write to the server; `data` and `etag` are what it is based on.
struct ServerOp {
    enum Kind { Create, Update, Remove } kind = Create;
    // Empty for a new event: the applier names it. For a creation sent
    // before without its answer, its name, and `data` what was sent then.
    QString path;
    QByteArray etag, data;
    Key from, to; // the event's start as the server has it, and as it is to be
    QString description;
    bool when = false, text = false; // the fields to write
    QString after;                   // an event whose write must be done first, else this waits
};

// The server events whose agreed state the table's phase records: each one's
// event (none: dropped) and its appointments.
struct Agreed {
    std::optional<EventState> event;
    std::map<Key, QString> links;
};

struct Plan {
    std::map<Key, std::optional<QString>> table; // per key: the new description, or removal
    std::map<QString, Agreed> agreed;            // by event path
    std::set<QString> donePending;               // pending creations settled either way
    std::set<QString> doneSent;                  // changes sent before, settled either way
    std::vector<ServerOp> server;
    QStringList notes;
    int tableDeletes = 0;  // appointments removed here because they are gone on the server
    int serverDeletes = 0; // events removed there because they are gone here
    int synced = 0;        // events the base knew of
    int conflicts = 0;     // parts changed on both sides, where the server's version was kept

    // More than half of the synced ones, or all of them, gone on one side.
    bool massDeletion() const;
};

struct PlanOptions {
    QDate from; // occurrences of a series before this day are kept as they are
};

Plan makePlan(const Base& base, const std::map<Key, QString>& table, const ServerNow& server,
              const PlanOptions& options);

// A key as messages show it: d/m/yyyy hh:nn "description".
QString named(const Key& k, const QString& description);
Key keyOf(const store::exchange::Appointment& a);
// The two minutes are one moment in this machine's zone (one of them a wall
// time the zone skips).
bool sameMoment(const Key& a, const Key& b);
QString fileOf(const QString& path);

} // namespace lembrix::sync
