#include "sync/plan.h"

#include <algorithm>

namespace lembrix::sync {

using store::exchange::Appointment;

QString named(const Key& k, const QString& description) {
    // The three-argument arg() fills all markers in one pass, so a description such as "50 %1" is
    // shown as written.
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(store::exchange::dayText(QDate::fromJulianDay(k.first)), k.second, description);
}

Key keyOf(const Appointment& a) {
    // Keys compare by day number first and time text second, so maps keyed this way run in day
    // order.
    return {a.day.toJulianDay(), store::exchange::timeText(a.time)};
}

QString fileOf(const QString& path) {
    // "/cal/a.ics" gives "a.ics"; without a slash lastIndexOf gives -1, so the whole path is
    // returned.
    return path.mid(path.lastIndexOf('/') + 1);
}

namespace {

// An empty ETag proves nothing, so such an event is read anew. So is a pending creation, even when
// its ETag matches.
bool unchanged(const Base& base, const QString& path, const QByteArray& etag) {
    const auto known = base.events.find(path);
    return known != base.events.end() && !etag.isEmpty() && known->second.etag == etag &&
           !base.pending.count(path);
}

Remote remoteOf(const QByteArray& etag, const QByteArray& data, bool changed, const QDate& from,
                const QDate& to, size_t& total) {
    // The total goes in as the count so far and then grows by this event's occurrences, so one
    // count runs through a whole serverView call.
    Remote r{etag, data, readServerEvent(data, from, to, total), changed, false};
    // Marked unknown, the event is left alone by decide() instead of being taken for one that has
    // no appointments.
    r.unknown = r.event.unreadable;
    total += r.event.occurrences.size();
    return r;
}

} // namespace

bool sameMoment(const Key& a, const Key& b) {
    if (a == b)
        return true;
    const Appointment x = appointmentAt(a), y = appointmentAt(b);
    // Compared as sent: a wall time in a gap has the moment the zone gives it.
    return x.day.isValid() && x.time.isValid() && y.day.isValid() && y.time.isValid() &&
           momentOf(x) == momentOf(y);
}

// Uses the same test as serverView, so what is asked for here is what serverView later looks up in
// `fetched`.
std::vector<QString> toFetch(const Base& base, const Changes& changes) {
    std::vector<QString> wanted;
    for (const auto& [path, etag] : changes.members)
        if (!unchanged(base, path, etag))
            wanted.push_back(path);
    return wanted;
}

ServerNow serverView(const Base& base, const Changes& changes,
                     const std::map<QString, Fetched>& fetched, const QDate& from, const QDate& to,
                     QStringList& notes) {
    ServerNow server;
    size_t total = 0; // appointments all events give: capped as a file's are
    for (const auto& [path, etag] : changes.members) {
        if (unchanged(base, path, etag)) {
            server.events[path] = remoteOf(etag, base.events.at(path).data, false, from, to, total);
            continue;
        }
        const auto f = fetched.find(path);
        if (f == fetched.end()) {
            notes << QStringLiteral("%1: the server listed it but gave no data for it; it is "
                                    "tried again next run")
                         .arg(fileOf(path));
            server.events[path].unknown = true;
            server.incomplete = true;
            continue;
        }
        Remote r = remoteOf(f->second.etag, f->second.data, true, from, to, total);
        for (const QString& note : r.event.notes)
            notes << QStringLiteral("%1: %2").arg(fileOf(path), note);
        if (r.unknown) {
            notes << QStringLiteral("%1: left as it is until it can be read").arg(fileOf(path));
            server.incomplete = true;
        }
        server.events[path] = std::move(r);
    }
    for (const QString& path : changes.removed)
        if (base.events.count(path) && !base.pending.count(path))
            server.gone.insert(path);
    for (const auto& [path, e] : base.events) {
        if (changes.members.count(path) || server.gone.count(path))
            continue;
        // A creation not seen: not there yet, or never to arrive; no listing
        // tells which, so it is sent again under its own name.
        if (base.pending.count(path))
            server.unsent.insert(path);
        else if (changes.complete) // missing from a complete listing
            server.gone.insert(path);
        else
            server.events[path] = remoteOf(e.etag, e.data, false, from, to, total);
    }
    return server;
}

bool Plan::massDeletion() const {
    // Two deletions of three synced events pass the limit (4 > 3), two of four do not (4 > 4). A
    // single deletion never does, even when it was the only event.
    const auto tooMany = [this](int deletes) { return deletes >= 2 && deletes * 2 > synced; };
    return tooMany(tableDeletes) || tooMany(serverDeletes);
}

namespace {

// Who holds a day and time, here or in the agreed state: an event's path, or
// an appointment made here.
const QString madeHere = QStringLiteral("\n");

// What one side holds for a single event, compared field by field with the agreed link.
struct Side {
    Key key;
    QString description;
};

class Planner {
public:
    Planner(const Base& base, const std::map<Key, QString>& table, const ServerNow& server,
            const PlanOptions& options, const std::set<QString>& stay)
        : base_(base), table_(table), server_(server), o_(options), stay_(stay) {}

    // Events moved on the server that could not move here, though their
    // minute here was counted free for others.
    std::set<QString> blocked;

    Plan make() {
        settlePending();
        for (const auto& [k, l] : base_.links)
            linksOf_[l.path][k] = l.description;
        p_.synced = int(linksOf_.size());
        for (const auto& [k, d] : table_) {
            const auto l = base_.links.find(k);
            holder_[k] = l == base_.links.end() ? madeHere : l->second.path;
        }
        for (const auto& [k, l] : base_.links)
            holder_.emplace(k, l.path);
        pairMoves();
        releaseMoved();

        std::set<QString> paths;
        for (const auto& [path, e] : base_.events)
            paths.insert(path);
        for (const auto& [path, r] : server_.events)
            paths.insert(path);
        // The events gone from the server first: the minutes they leave here
        // are free for events new there (the phone deleted one and made
        // another at the same minute).
        for (const QString& path : paths)
            if (server_.gone.count(path))
                decide(path);
        for (const QString& path : paths)
            if (!server_.gone.count(path))
                decide(path);
        createNew();
        resendUnsent();
        return p_;
    }

private:
    // A creation sent without its answer recorded: listed, it is the event
    // sent; gone, it never arrived and its appointment is new here again.
    void settlePending() {
        // A change sent without its answer recorded: when the server holds
        // it, it is what both sides agreed on; else it did not arrive.
        for (const auto& sent : base_.sent) {
            const QString& path = sent.first;
            const std::pair<Key, QString>& to = sent.second;
            p_.doneSent.insert(path);
            const Remote* r = remote(path);
            const std::optional<Side> s = r && !r->unknown ? sideOf(*r, to.first) : std::nullopt;
            // A move that arrived holds its new day and time even when the
            // phone changed its text since.
            const bool moved =
                std::any_of(base_.links.begin(), base_.links.end(), [&](const auto& l) {
                    return l.second.path == path && l.first != to.first;
                });
            if (!s || s->key != to.first || (s->description != to.second && !moved))
                continue;
            const auto other = base_.links.find(to.first);
            if (other != base_.links.end() && other->second.path != path)
                continue;
            std::erase_if(base_.links, [&](const auto& l) { return l.second.path == path; });
            base_.links[to.first] = {path, to.second};
        }
        for (const QString& path : base_.pending) {
            if (server_.unsent.count(path))
                continue; // sent again once the plan is made
            p_.donePending.insert(path);
            if (server_.events.count(path))
                continue;
            p_.agreed[path] = {};
            base_.events.erase(path);
            std::erase_if(base_.links, [&](const auto& l) { return l.second.path == path; });
        }
    }

    // A creation whose answer never came and that the server does not list:
    // sent again under its name with what its appointment holds now, unless
    // it was deleted here meanwhile.
    void resendUnsent() {
        for (const QString& path : server_.unsent) {
            const auto links = linksOf_.find(path);
            const auto e = base_.events.find(path);
            std::optional<Side> t;
            if (links != linksOf_.end() && !links->second.empty() && e != base_.events.end()) {
                const Key k0 = links->second.begin()->first;
                const QString d0 = links->second.begin()->second;
                if (movedTo_.count(k0))
                    t = Side{movedTo_[k0], d0};
                else if (const std::optional<QString> now = here(k0); now && !vacated_.count(k0))
                    t = Side{k0, *now};
            }
            if (!t || !QTime::fromString(t->key.second, QStringLiteral("HH:mm")).isValid()) {
                p_.donePending.insert(path);
                p_.agreed[path] = {};
                continue;
            }
            p_.server.push_back({ServerOp::Create,
                                 path,
                                 {},
                                 e->second.data,
                                 t->key,
                                 t->key,
                                 t->description,
                                 true,
                                 true,
                                 {}});
        }
    }

    const Remote* remote(const QString& path) const {
        const auto r = server_.events.find(path);
        return r == server_.events.end() ? nullptr : &r->second;
    }

    bool repeating(const QString& path) const {
        const auto b = base_.events.find(path);
        const Remote* r = remote(path);
        return (b != base_.events.end() && b->second.repeating) ||
               (r && !r->unknown && r->event.repeating);
    }

    // A linked appointment gone from its minute here and one appointment new
    // at another with the same description, one candidate each way: the same
    // appointment, moved. A minute whose text changed counts both ways: its
    // appointment may have left it, another may have come into it.
    void pairMoves() {
        std::map<QString, std::vector<Key>> gone, fresh;
        for (const auto& [k, l] : base_.links) {
            const std::optional<QString> now = here(k);
            const bool single = !repeating(l.path);
            if (!now || (single && *now != l.description))
                gone[l.description].push_back(k);
            if (now && single && *now != l.description)
                fresh[*now].push_back(k);
        }
        for (const auto& [k, d] : table_)
            if (!base_.links.count(k))
                fresh[d].push_back(k);
        for (const auto& [d, keys] : gone) {
            const auto to = fresh.find(d);
            // "Lunch" gone from 12:00 and new at 13:00 is a move. With two new "Lunch" entries
            // nothing tells which one it became, so no pair is made and the old minute counts as
            // deleted.
            if (keys.size() != 1 || to == fresh.end() || to->second.size() != 1 ||
                to->second.front() == keys.front())
                continue;
            movedTo_[keys.front()] = to->second.front();
            // Claimed, and held by the event, so that createNew() does not send the moved
            // appointment as a second event.
            claimed_.insert(to->second.front());
            holder_[to->second.front()] = base_.links.at(keys.front()).path;
        }
        // A minute whose appointment moved away and whose new text came from
        // elsewhere holds no longer what its link stood for.
        for (const auto& [from, into] : movedTo_)
            if (base_.links.count(into) && here(into) != base_.links.at(into).description)
                vacated_.insert(into);
    }

    // An event moved on the server leaves its minute here, to be taken by
    // another in the same transaction (two events that swapped minutes).
    void releaseMoved() {
        for (const auto& [path, links] : linksOf_) {
            const Remote* r = remote(path);
            if (stay_.count(path) || !r || r->unknown || server_.gone.count(path) ||
                repeating(path) || links.size() != 1)
                continue;
            const Key k0 = links.begin()->first;
            const std::optional<Side> s = sideOf(*r, k0);
            if (s && s->key != k0 && table_.count(k0) && !movedTo_.count(k0) &&
                !vacated_.count(k0)) {
                holder_.erase(k0);
                released_.insert(path);
            }
        }
    }

    // A minute this event held here, deleted here this run: free for others.
    void release(const Key& k, const QString& path) {
        const auto h = holder_.find(k);
        if (h != holder_.end() && h->second == path)
            holder_.erase(h);
    }

    // A minute held as madeHere belongs to no event yet, so it is not free for an arriving one.
    bool freeFor(const Key& k, const QString& path) const {
        const auto h = holder_.find(k);
        return h == holder_.end() || h->second == path;
    }

    // Reads the table as it was before the run; edits planned in p_.table do not show.
    std::optional<QString> here(const Key& k) const {
        const auto t = table_.find(k);
        return t == table_.end() ? std::nullopt : std::optional<QString>(t->second);
    }

    void note(const QString& path, const QString& what) {
        p_.notes << QStringLiteral("%1: %2").arg(fileOf(path), what);
    }

    void skipped(const QString& path, const Key& k, const QString& description) {
        note(path, QStringLiteral("%1 skipped: that day and time are taken by another appointment")
                       .arg(named(k, description)));
    }

    void decide(const QString& path) {
        const Remote* r = remote(path);
        const bool gone = server_.gone.count(path) > 0;
        if (r && r->unknown)
            return; // reported by the run, tried again next time
        if (!r && !gone)
            return; // neither listed nor gone: not known this run
        // A null event is how both deciders learn of a deletion, and it wins over an entry still
        // present in events.
        if (repeating(path))
            decideSeries(path, gone ? nullptr : r);
        else
            decideSingle(path, gone ? nullptr : r);
    }

    // The event's appointment; at `linked` when it starts at the moment that
    // minute gives (a wall time the zone skips reads back an hour on).
    static std::optional<Side> sideOf(const Remote& r, const std::optional<Key>& linked = {}) {
        if (r.event.occurrences.empty())
            return std::nullopt;
        const Appointment& a = r.event.occurrences.front();
        const Key k = keyOf(a);
        return Side{linked && sameMoment(k, *linked) ? *linked : k, a.description};
    }

    EventState stateOf(const Remote& r) const { return {r.etag, r.data, r.event.repeating}; }

    // An appointment this side no longer links to any event: sent as new.
    void unlink(const Key& k) {
        // Both steps are needed: createNew() sends only what is madeHere and not claimed, and
        // pairMoves() claimed the minute of a moved appointment.
        holder_[k] = madeHere;
        claimed_.erase(k);
    }

    void decideSingle(const QString& path, const Remote* r) {
        const auto links = linksOf_.find(path);
        if (links == linksOf_.end() || links->second.empty()) {
            arriveSingle(path, r);
            return;
        }
        const Key k0 = links->second.begin()->first;
        const QString d0 = links->second.begin()->second;

        std::optional<Side> t;
        if (movedTo_.count(k0))
            t = Side{movedTo_[k0], d0};
        else if (const std::optional<QString> now = here(k0); now && !vacated_.count(k0))
            t = Side{k0, *now};
        const std::optional<Side> s = r ? sideOf(*r, k0) : std::nullopt;

        if (!r) { // gone on the server
            p_.agreed[path] = {};
            if (!t)
                return;
            if (t->key == k0 && t->description == d0) {
                p_.table[k0] = std::nullopt;
                ++p_.tableDeletes;
                release(k0, path);
            } else {
                note(path, QStringLiteral("%1 was deleted on the server but changed here; it is "
                                          "sent as a new event")
                               .arg(named(t->key, t->description)));
                unlink(t->key);
            }
            return;
        }
        if (!s) { // the event no longer gives an appointment here (all day now...)
            p_.agreed[path] = {stateOf(*r), {}};
            if (t && t->key == k0 && t->description == d0)
                p_.table[k0] = std::nullopt;
            else if (t)
                unlink(t->key);
            return;
        }
        if (!t) { // deleted here
            if (!r->changed) {
                p_.server.push_back({ServerOp::Remove, path, r->etag, r->data, k0, k0, d0});
                ++p_.serverDeletes;
                return;
            }
            if (!freeFor(s->key, path)) {
                skipped(path, s->key, s->description);
                return;
            }
            holder_[s->key] = path;
            note(path, QStringLiteral("%1 was deleted here but changed on the server; it is "
                                      "brought back")
                           .arg(named(s->key, s->description)));
            p_.table[s->key] = s->description;
            p_.agreed[path] = {stateOf(*r), {{s->key, s->description}}};
            return;
        }

        const bool sWhen = s->key != k0, sText = s->description != d0;
        const bool tWhen = t->key != k0, tText = t->description != d0;
        Side m = *t;
        bool conflict = false;
        if (sWhen) {
            conflict = conflict || (tWhen && t->key != s->key);
            m.key = s->key;
        }
        if (sText) {
            conflict = conflict || (tText && t->description != s->description);
            m.description = s->description;
        }
        if (!freeFor(m.key, path) || (s->key != k0 && !freeFor(s->key, path))) {
            if (released_.count(path))
                blocked.insert(path);
            skipped(path, m.key, m.description);
            return;
        }
        holder_[m.key] = path;
        holder_[s->key] = path;
        if (conflict) {
            ++p_.conflicts;
            note(path, QStringLiteral("\"%1\" changed here and on the server; the server's "
                                      "version is kept")
                           .arg(t->description));
        }
        if (m.key != t->key) {
            p_.table[t->key] = std::nullopt;
            p_.table[m.key] = m.description;
            // The old minute stays this event's until the run ends.
        } else if (m.description != t->description) {
            p_.table[m.key] = m.description;
        }
        if (r->changed || m.key != t->key || m.description != t->description)
            p_.agreed[path] = {stateOf(*r), {{s->key, s->description}}};
        if (m.key != s->key || m.description != s->description) {
            ServerOp op{ServerOp::Update,
                        path,
                        r->etag,
                        r->data,
                        s->key,
                        m.key,
                        m.description,
                        m.key != s->key,
                        m.description != s->description};
            // Into a minute another event leaves: that event's write first.
            const auto other = base_.links.find(m.key);
            if (other != base_.links.end() && other->second.path != path)
                op.after = other->second.path;
            p_.server.push_back(op);
        }
    }

    // A single server event no appointment here stands for yet.
    void arriveSingle(const QString& path, const Remote* r) {
        if (!r) {
            p_.agreed[path] = {};
            return;
        }
        const std::optional<Side> s = sideOf(*r);
        if (!s) {
            if (r->changed)
                p_.agreed[path] = {stateOf(*r), {}};
            return;
        }
        const std::optional<QString> now = here(s->key);
        const auto h = holder_.find(s->key);
        // The claim lets one server event adopt the appointment, with no table edit. A second
        // event with the same minute and text finds it held by the first and is skipped.
        if (now && *now == s->description && h != holder_.end() && h->second == madeHere &&
            !claimed_.count(s->key)) {
            // The same appointment on both sides: now they are one.
            claimed_.insert(s->key);
        } else if (freeFor(s->key, path)) {
            p_.table[s->key] = s->description;
        } else {
            if (r->changed)
                skipped(path, s->key, s->description);
            // Recorded without a link, so the next run comes back here and tries the minute again.
            // If the event is unchanged by then, the note is not repeated.
            if (r->changed)
                p_.agreed[path] = {stateOf(*r), {}};
            return;
        }
        holder_[s->key] = path;
        p_.agreed[path] = {stateOf(*r), {{s->key, s->description}}};
    }

    // A repeating event: its occurrences come here and are read-only here.
    void decideSeries(const QString& path, const Remote* r) {
        static const std::map<Key, QString> none;
        const auto found = linksOf_.find(path);
        const std::map<Key, QString>& links = found == linksOf_.end() ? none : found->second;
        std::map<Key, QString> wanted;
        if (r)
            for (const Appointment& a : r->event.occurrences)
                wanted.emplace(keyOf(a), a.description);

        std::map<Key, QString> agreed;
        bool deleted = false;
        for (const auto& [k, d0] : links) {
            if (wanted.count(k))
                continue;
            const std::optional<QString> now = here(k);
            if (r && k.first < o_.from.toJulianDay()) {
                agreed[k] = d0; // past occurrences stay as they were
            } else if (now == d0) {
                p_.table[k] = std::nullopt;
                deleted = true;
                if (!r)
                    release(k, path);
            } else if (now) {
                note(path, QStringLiteral("%1 is no longer on the server but was changed here; it "
                                          "is sent as a new event")
                               .arg(named(k, *now)));
                unlink(k);
            }
        }
        if (deleted && !r)
            ++p_.tableDeletes;
        for (const auto& [k, ds] : wanted) {
            const std::optional<QString> now = here(k);
            const auto link = links.find(k);
            if (link != links.end()) {
                const QString& d0 = link->second;
                if (now == d0) {
                    if (ds != d0)
                        p_.table[k] = ds;
                    agreed[k] = ds;
                } else if (ds == d0) {
                    note(path, QStringLiteral("%1 is one occurrence of a repeating event of the "
                                              "server, read-only here: its change here is not "
                                              "sent")
                                   .arg(named(k, d0)));
                    agreed[k] = d0;
                } else {
                    ++p_.conflicts;
                    note(path, QStringLiteral("\"%1\" changed here and on the server; the "
                                              "server's version is kept")
                                   .arg(now.value_or(d0)));
                    if (!freeFor(k, path)) {
                        agreed[k] = d0;
                        continue;
                    }
                    p_.table[k] = ds;
                    agreed[k] = ds;
                }
                continue;
            }
            const auto h = holder_.find(k);
            if (now && *now == ds && h != holder_.end() && h->second == madeHere &&
                !claimed_.count(k)) {
                claimed_.insert(k);
            } else if (freeFor(k, path)) {
                p_.table[k] = ds;
            } else {
                if (r->changed)
                    skipped(path, k, ds);
                continue;
            }
            holder_[k] = path;
            agreed[k] = ds;
        }
        if (!r) {
            p_.agreed[path] = {};
            return;
        }
        if (r->changed || agreed != links)
            p_.agreed[path] = {stateOf(*r), agreed};
    }

    // Appointments made here that no event stands for.
    void createNew() {
        for (const auto& [k, d] : table_) {
            const auto h = holder_.find(k);
            if (h == holder_.end() || h->second != madeHere || claimed_.count(k))
                continue;
            if (p_.table.count(k))
                continue;
            // Only the sending is held back: the appointment stays in the table, and the note
            // returns while its time stays unreadable.
            if (!QTime::fromString(k.second, QStringLiteral("HH:mm")).isValid()) {
                p_.notes
                    << QStringLiteral("%1 is not sent: its time cannot be read").arg(named(k, d));
                continue;
            }
            // Path, ETag and data are empty because no event exists yet; both flags are set so
            // that time and text are written.
            p_.server.push_back({ServerOp::Create, {}, {}, {}, k, k, d, true, true});
        }
    }

    // A copy, because settlePending() edits it and makePlan() may need the caller's base intact
    // for another pass.
    Base base_;
    const std::map<Key, QString>& table_;
    const ServerNow& server_;
    const PlanOptions& o_;
    const std::set<QString>& stay_;
    std::set<QString> released_;
    Plan p_;
    // The base's links regrouped by event path, built after settlePending().
    std::map<QString, std::map<Key, QString>> linksOf_;
    // By minute, the path of the event that owns it, or madeHere; a minute with no entry is free.
    std::map<Key, QString> holder_;
    std::map<Key, Key> movedTo_;
    std::set<Key> vacated_; // linked minutes another appointment moved into
    std::set<Key> claimed_; // appointments made here that stand for a server event
};

} // namespace

Plan makePlan(const Base& base, const std::map<Key, QString>& table, const ServerNow& server,
              const PlanOptions& options) {
    // Changes, then creations, then deletions: the applier sends a deletion
    // only after what may replace the event is stored.
    const auto order = [](const Plan& p) {
        static constexpr int rank[] = {1, 0, 2}; // by ServerOp::Kind
        Plan sorted = p;
        std::stable_sort(
            sorted.server.begin(), sorted.server.end(),
            [](const ServerOp& a, const ServerOp& b) { return rank[a.kind] < rank[b.kind]; });
        return sorted;
    };
    // Again, with the events that could not move keeping their minutes, until
    // every event that gave up its minute moved.
    std::set<QString> stay;
    for (;;) {
        Planner planner(base, table, server, options, stay);
        Plan plan = planner.make();
        if (planner.blocked.empty())
            return order(plan);
        stay.insert(planner.blocked.begin(), planner.blocked.end());
    }
}

} // namespace lembrix::sync
