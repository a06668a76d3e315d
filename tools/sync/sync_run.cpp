#include "sync/sync_run.h"
#include "platform/db/cursor.h"
#include "platform/errors.h"
#include "platform/sys/formats.h"
#include "store/compromisso_table.h"
#include "sync/dav.h"
#include "sync/event_data.h"
#include "sync/state.h"

#include <QDir>
#include <QUuid>
#include <cstdlib>
#include <optional>
#include <set>

namespace lembrix::sync {

namespace {

using store::exchange::Appointment;
using store::exchange::dayText;

constexpr int commitEvery = 50;

const platform::FormatSettings& formats() {
    static const platform::FormatSettings fs = platform::FormatSettings::brazilianPortuguese();
    return fs;
}

QDate dayOf(const Key& k) {
    return QDate::fromJulianDay(k.first);
}

QString named(const Key& k, const QString& description) {
    return QStringLiteral("%1 %2 \"%3\"").arg(dayText(dayOf(k)), k.second, description);
}

Key keyOf(const Appointment& a) {
    return {a.day.toJulianDay(), store::exchange::timeText(a.time)};
}

QString fileOf(const QString& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The test of an interrupted run: the process stops dead after that many
// writes to the server (0: right after the table's commit), as a kill would.
void stopHereForTest(int writes) {
    static const QByteArray at = qgetenv("LEMBRIX_SYNC_STOP_AFTER_WRITES");
    if (!at.isEmpty() && at.toInt() == writes)
        std::_Exit(75);
}

class Run {
public:
    Run(const SyncOptions& o, QTextStream& out)
        : o_(o), out_(out), state_(o.dir), http_(o.url, o.credentials), dav_(http_) {}

    int run() {
        findCollection();
        readServer();
        toTable();
        toServer();
        out_ << QStringLiteral("synced %1 with %2: to the table %3 added, %4 changed, %5 "
                               "deleted; to the server %6 added, %7 changed, %8 deleted; %9 "
                               "requests\n")
                    .arg(o_.dir, shown(collection_))
                    .arg(table_.added)
                    .arg(table_.changed)
                    .arg(table_.deleted)
                    .arg(server_.added)
                    .arg(server_.changed)
                    .arg(server_.deleted)
                    .arg(http_.requests());
        return refused_ ? 1 : 0;
    }

private:
    struct Counts {
        int added = 0, changed = 0, deleted = 0;
    };

    void say(const QString& line) { out_ << line << '\n'; }

    void findCollection() {
        const QString given = shown(o_.url);
        const QString stored = state_.setting("collection");
        if (!stored.isEmpty() && state_.setting("url") == given &&
            state_.setting("calendar") == o_.calendar) {
            collection_ = QUrl(stored);
            return;
        }
        collection_ = dav_.findCalendar(o_.url, o_.calendar).url;
        if (!collection_.path().endsWith('/'))
            collection_.setPath(collection_.path() + '/');
        if (!stored.isEmpty() && stored != shown(collection_))
            throw SyncError(QStringLiteral("%1 is kept in step with the calendar %2, not %3; to "
                                           "sync it with another calendar, remove %4 first")
                                .arg(o_.dir, stored, shown(collection_),
                                     QDir(o_.dir).filePath(State::fileName())));
        state_.begin();
        state_.setSetting("collection", shown(collection_));
        state_.setSetting("url", given);
        state_.setSetting("calendar", o_.calendar);
        state_.commit();
    }

    // What changed on the server since the last run, with the data of what is new.
    void readServer() {
        const QString token = state_.setting("token");
        changes_ = dav_.changesSince(collection_, token);
        std::vector<QString> wanted;
        for (const auto& [path, etag] : changes_.members) {
            const auto known = state_.events.find(path);
            if (known == state_.events.end() || known->second.etag != etag || etag.isEmpty())
                wanted.push_back(path);
        }
        for (const QString& path : changes_.removed)
            if (state_.events.count(path))
                removed_.insert(path);
        if (changes_.complete)
            for (const auto& [path, e] : state_.events)
                if (!changes_.members.count(path))
                    removed_.insert(path);
        fetched_ = dav_.fetch(collection_, wanted);
        for (const QString& path : wanted)
            if (!fetched_.count(path) && state_.events.count(path))
                removed_.insert(path);
    }

    // --- the table -------------------------------------------------------

    void readTable(db::Cursor& table) {
        for (bool more = table.hasRecord(); more; more = table.next()) {
            const QDate day =
                platform::strToDate(table.fieldText(store::field::DataKey), formats());
            local_[{day.toJulianDay(), table.fieldText(store::field::Hora)}] =
                table.fieldText(store::field::Descricao);
        }
    }

    std::optional<QString> localAt(const Key& k) const {
        const auto it = local_.find(k);
        return it == local_.end() ? std::nullopt : std::optional<QString>(it->second);
    }

    void position(const Key& k) {
        table_->setKey();
        table_->setFieldText(store::field::DataKey, dayText(dayOf(k)));
        table_->setFieldText(store::field::Hora, k.second);
        table_->gotoNearest();
        if (!table_->hasRecord() || table_->fieldText(store::field::Hora) != k.second ||
            platform::strToDate(table_->fieldText(store::field::DataKey), formats()) != dayOf(k))
            throw EngineError(QStringLiteral("the appointment %1 is no longer in the table")
                                  .arg(named(k, local_[k])));
    }

    void put(const Key& k, const QString& description) {
        if (local_.count(k)) {
            position(k);
            table_->edit();
            table_->setFieldText(store::field::Descricao, description);
            table_->post();
            ++table_.changed;
        } else {
            const QString day = dayText(dayOf(k));
            table_->insert();
            table_->setFieldText(store::field::Data, day);
            table_->setFieldText(store::field::Hora, k.second);
            table_->setFieldText(store::field::Descricao, description);
            table_->setFieldText(store::field::DataKey, day);
            table_->post();
            ++table_.added;
        }
        local_[k] = description;
    }

    void del(const Key& k) {
        position(k);
        table_->remove();
        local_.erase(k);
        ++table_.deleted;
    }

    std::vector<Key> linksOf(const QString& path) const {
        std::vector<Key> keys;
        for (const auto& [k, l] : state_.links)
            if (l.path == path)
                keys.push_back(k);
        return keys;
    }

    // A gone linked appointment and the one new appointment with its
    // description: moved here, not deleted and made anew.
    void pairMoves() {
        std::map<QString, std::vector<Key>> gone, fresh;
        for (const auto& [k, l] : state_.links)
            if (!local_.count(k)) {
                gone[l.description].push_back(k);
                formerPaths_[k] = l.path;
            }
        for (const auto& [k, d] : local_)
            if (!state_.links.count(k))
                fresh[d].push_back(k);
        std::vector<Key> goneLeft, freshLeft;
        for (const auto& [d, keys] : gone) {
            const auto to = fresh.find(d);
            if (keys.size() == 1 && to != fresh.end() && to->second.size() == 1) {
                moveOf_[keys.front()] = to->second.front();
                movedFrom_[to->second.front()] = keys.front();
            } else {
                goneLeft.insert(goneLeft.end(), keys.begin(), keys.end());
            }
        }
        for (const auto& [d, keys] : fresh)
            for (const Key& k : keys)
                if (!movedFrom_.count(k))
                    freshLeft.push_back(k);
        // One single event gone and one appointment new, whatever their
        // descriptions: the same appointment, moved and renamed.
        if (goneLeft.size() == 1 && freshLeft.size() == 1) {
            const auto ev = state_.events.find(state_.links[goneLeft.front()].path);
            if (ev != state_.events.end() && !ev->second.repeating) {
                moveOf_[goneLeft.front()] = freshLeft.front();
                movedFrom_[freshLeft.front()] = goneLeft.front();
            }
        }
    }

    void toTable() {
        db::Cursor table(store::compromissoTable(), formats());
        table.setDirectory(o_.dir);
        table.open();
        db::Batch batch(table);
        table_.cursor = &table;
        readTable(table);
        pairMoves();

        std::map<QString, ServerEvent> incoming;
        for (const auto& [path, f] : fetched_) {
            ServerEvent e = readServerEvent(f.data, o_.from, o_.to);
            for (const QString& note : e.notes)
                say(QStringLiteral("%1: %2").arg(fileOf(path), note));
            if (e.unreadable)
                say(QStringLiteral("%1: left as it is until it can be read").arg(fileOf(path)));
            else
                incoming.emplace(path, std::move(e));
        }

        state_.begin();
        // Everything the server removed or moved away first, so that what
        // arrives finds its minute free.
        for (const QString& path : removed_)
            clearStale(path, nullptr);
        for (auto& [path, e] : incoming)
            clearStale(path, &e);
        for (auto& [path, e] : incoming)
            arrive(path, e, true);
        for (const auto& [k, l] : state_.links)
            unchangedLinks_[l.path].push_back(k);
        for (const auto& [path, e] : state_.events)
            if (!incoming.count(path) && !removed_.count(path) && !fetched_.count(path))
                keepUp(path, e);
        for (const auto& [path, description] : conflicts_)
            say(QStringLiteral("%1: \"%2\" changed here and on the server; the server's "
                               "version is kept")
                    .arg(fileOf(path), description));

        for (const QString& path : removed_)
            state_.dropEvent(path);
        for (const auto& [path, e] : incoming)
            state_.putEvent(path, {fetched_[path].etag, fetched_[path].data, e.repeating});
        if (changes_.token != state_.setting("token"))
            state_.setSetting("token", changes_.token);
        batch.commit();
        stopHereForTest(0);
        state_.commit();
        table_.cursor = nullptr;
    }

    // Drops what a changed or removed event no longer gives here. `e` is
    // null for a removed event.
    void clearStale(const QString& path, const ServerEvent* e) {
        std::set<Key> wanted;
        if (e)
            for (const Appointment& a : e->occurrences)
                wanted.insert(keyOf(a));
        for (const Key& k : linksOf(path)) {
            const auto moved = moveOf_.find(k);
            if (moved != moveOf_.end() && !wanted.count(moved->second) &&
                local_.count(moved->second) && !state_.links.count(moved->second)) {
                // Moved here while the server changed it too: the server wins.
                conflicts_.emplace(path, local_[moved->second]);
                del(moved->second);
            }
            if (wanted.count(k))
                continue;
            // Past occurrences of a series stay as they were.
            if (e && e->repeating && dayOf(k) < o_.from)
                continue;
            const QString synced = state_.links[k].description;
            const std::optional<QString> now = localAt(k);
            if (now && *now != synced)
                conflicts_.emplace(path, *now);
            if (now)
                del(k);
            state_.dropLink(k);
        }
    }

    // Brings the occurrences of a server event into the table.
    void arrive(const QString& path, const ServerEvent& e, bool changed) {
        std::set<Key> seen;
        for (const Appointment& a : e.occurrences) {
            const Key k = keyOf(a);
            if (!seen.insert(k).second)
                continue;
            const std::optional<QString> now = localAt(k);
            const auto link = state_.links.find(k);
            if (link != state_.links.end() && link->second.path == path) {
                if (now != a.description) {
                    if (now && *now == link->second.description)
                        put(k, a.description);
                    else if (changed) {
                        conflicts_.emplace(path, now ? *now : link->second.description);
                        put(k, a.description);
                    } else {
                        continue; // a local change to a series, reported by keepUp
                    }
                }
            } else if (link != state_.links.end()) {
                if (changed)
                    say(QStringLiteral("%1: %2 skipped: that day and time are taken by another "
                                       "appointment")
                            .arg(fileOf(path), named(k, a.description)));
                continue;
            } else if (now) {
                const auto from = movedFrom_.find(k);
                const bool ownMove = from != movedFrom_.end() && formerPaths_.count(from->second) &&
                                     formerPaths_[from->second] == path;
                if (*now == a.description) {
                    // The same appointment on both sides: now they are one.
                } else if (ownMove && changed) {
                    conflicts_.emplace(path, *now);
                    put(k, a.description);
                } else {
                    if (changed)
                        say(QStringLiteral("%1: %2 skipped: that day and time are taken by "
                                           "another appointment")
                                .arg(fileOf(path), named(k, a.description)));
                    continue;
                }
            } else {
                put(k, a.description);
            }
            state_.putLink(k, {path, a.description});
        }
    }

    // An event the server did not change: a series may have occurrences new
    // to the window, and an event skipped before may now find its minute free.
    void keepUp(const QString& path, const EventState& e) {
        static const std::vector<Key> none;
        const auto found = unchangedLinks_.find(path);
        const std::vector<Key>& keys = found == unchangedLinks_.end() ? none : found->second;
        if (!e.repeating && !keys.empty())
            return;
        if (e.repeating)
            for (const Key& k : keys) {
                const QString synced = state_.links[k].description;
                if (localAt(k) != synced) {
                    say(QStringLiteral("%1: %2 is one occurrence of a repeating event of the "
                                       "server, read-only here: its change here is not sent")
                            .arg(fileOf(path), named(k, synced)));
                    readOnlyTouched_.insert(k);
                }
            }
        const ServerEvent se = readServerEvent(e.data, o_.from, o_.to);
        if (!se.unreadable)
            arrive(path, se, false);
    }

    // --- the server ------------------------------------------------------

    void wrote() {
        ++writes_;
        stopHereForTest(writes_);
        if (++pendingCommits_ >= commitEvery) {
            state_.commit();
            state_.begin();
            pendingCommits_ = 0;
        }
    }

    void refusedWith(const QString& why) {
        say(why + QStringLiteral("; it stays as it is and the next run tries again"));
        refused_ = true;
    }

    void toServer() {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        state_.begin();
        std::set<Key> taken; // the new appointments that changes carry
        // Changes and deletions of events known on both sides.
        for (const auto& [k, link] : std::map<Key, Link>(state_.links)) {
            const auto ev = state_.events.find(link.path);
            if (ev == state_.events.end() || ev->second.repeating)
                continue;
            const std::optional<QString> here = localAt(k);
            if (here == link.description)
                continue;
            const EventState known = ev->second;
            if (!here && moveOf_.count(k) && local_.count(moveOf_[k]) &&
                !state_.links.count(moveOf_[k])) {
                const Key to = moveOf_[k];
                taken.insert(to);
                change(link.path, known, k, to, local_[to], now);
            } else if (here) {
                change(link.path, known, k, k, *here, now);
            } else {
                const WriteResult w = dav_.remove(collection_, link.path, known.etag);
                if (w.done) {
                    state_.dropEvent(link.path);
                    ++server_.deleted;
                    wrote();
                } else if (w.changedMeanwhile) {
                    say(QStringLiteral("%1: changed on the server meanwhile; not deleted, the "
                                       "next run brings the server's version")
                            .arg(fileOf(link.path)));
                } else {
                    refusedWith(w.refusal);
                }
            }
        }
        // Appointments new here.
        const QString base = memberPath(collection_, collection_.path());
        for (const auto& [k, description] : local_) {
            if (state_.links.count(k) || taken.count(k))
                continue;
            const auto from = movedFrom_.find(k);
            if (from != movedFrom_.end() && readOnlyTouched_.count(from->second))
                continue; // a moved occurrence of a series stays here
            if (!QTime::fromString(k.second, "HH:mm").isValid()) {
                say(QStringLiteral("%1 is not sent: its time cannot be read")
                        .arg(named(k, description)));
                continue;
            }
            const QString uid =
                QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("-lembrix");
            const QString path = base + '/' + uid + QStringLiteral(".ics");
            const QByteArray data = newEventData(
                uid, {dayOf(k), QTime::fromString(k.second, "HH:mm"), description}, now);
            const WriteResult w = dav_.create(collection_, path, data);
            if (w.done) {
                state_.putEvent(path, {w.etag, data, false});
                state_.putLink(k, {path, description});
                ++server_.added;
                wrote();
            } else {
                refusedWith(w.refusal);
            }
        }
        state_.commit();
        if (writes_ > 0)
            catchUpToken();
    }

    // After our own writes, the token moves on past them, so that the next run
    // does not list them again; only when nobody else wrote meanwhile.
    void catchUpToken() {
        const QString token = state_.setting("token");
        if (token.isEmpty())
            return;
        const Changes mine = dav_.changesSince(collection_, token);
        if (mine.complete || mine.token.isEmpty())
            return;
        for (const QString& path : mine.removed)
            if (state_.events.count(path))
                return;
        for (const auto& [path, etag] : mine.members) {
            const auto known = state_.events.find(path);
            if (known == state_.events.end() || known->second.etag != etag || etag.isEmpty())
                return;
        }
        state_.begin();
        state_.setSetting("token", mine.token);
        state_.commit();
    }

    void change(const QString& path, const EventState& known, const Key& from, const Key& to,
                const QString& description, const QDateTime& now) {
        const QByteArray data = changedEventData(
            known.data, {dayOf(to), QTime::fromString(to.second, "HH:mm"), description}, now);
        if (data.isEmpty()) {
            say(QStringLiteral("%1: the server's event cannot be read, so %2 is not sent")
                    .arg(fileOf(path), named(to, description)));
            return;
        }
        const WriteResult w = dav_.replace(collection_, path, known.etag, data);
        if (w.done) {
            state_.putEvent(path, {w.etag, data, false});
            if (from != to)
                state_.dropLink(from);
            state_.putLink(to, {path, description});
            ++server_.changed;
            wrote();
        } else if (w.changedMeanwhile) {
            say(QStringLiteral("%1: changed on the server meanwhile; %2 is not sent, the next "
                               "run brings the server's version")
                    .arg(fileOf(path), named(to, description)));
        } else {
            refusedWith(w.refusal);
        }
    }

    // The table's cursor while the run writes to it, and what it did.
    struct TableWork : Counts {
        db::Cursor* cursor = nullptr;
        db::Cursor* operator->() const { return cursor; }
    };

    const SyncOptions& o_;
    QTextStream& out_;
    State state_;
    Http http_;
    Dav dav_;
    QUrl collection_;
    Changes changes_;
    std::map<QString, Fetched> fetched_;
    std::set<QString> removed_;
    std::map<Key, QString> local_;
    std::map<Key, Key> moveOf_, movedFrom_;
    std::map<Key, QString> formerPaths_;
    std::set<Key> readOnlyTouched_;
    std::map<QString, std::vector<Key>> unchangedLinks_; // by event, before the run's changes
    std::map<QString, QString> conflicts_;               // event -> the description it had here
    TableWork table_;
    Counts server_;
    int writes_ = 0;
    int pendingCommits_ = 0;
    bool refused_ = false;
};

} // namespace

int runSync(const SyncOptions& options, QTextStream& out) {
    {
        // A table that is not there or not sound is refused before anything is sent.
        db::Cursor table(store::compromissoTable(), formats());
        table.setDirectory(options.dir);
        table.open();
    }
    return Run(options, out).run();
}

} // namespace lembrix::sync
