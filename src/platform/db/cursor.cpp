/*
 * Moves through one keyed table, buffers what it shows and carries one pending insert or edit to
 * the file. The public methods drive a private Impl that holds the connection, the prepared
 * statements, the row buffer and the state. A move first goes through returnToBrowsing, which
 * posts or drops the pending record; reposition reads the file by key, and the listeners are told
 * afterwards. A post runs the updaters, checks the texts, makes sure of full access, executes the
 * statement and finds its place again by key, since row indexes do not survive a reread. The
 * connection can be replaced on the way, so references into it hold only until then.
 */
#include "platform/db/cursor.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/db/table_sql.h"
#include "platform/errors.h"

#include <algorithm>
#include <map>
#include <optional>

namespace lembrix::db {

using State = Cursor::State;
using Change = Cursor::Change;

struct Cursor::Impl {
    Impl(Cursor& q, const TableDef& def, const platform::FormatSettings& fs)
        : q(q), def(def), fs(fs), sql(def), keyCount(int(def.keyFields.size())) {}

    // Needed for the callbacks, which are public members of the cursor and may be assigned at any
    // time after construction.
    Cursor& q;
    // Held by reference, and records handed out point to it too, so the definition must outlive
    // the cursor and those records.
    const TableDef& def;
    const platform::FormatSettings fs;
    const TableSql sql;
    const int keyCount;
    QString dir;
    State state = State::Closed;

    // Declared before the statements, so that it is destroyed after them even without
    // dropConnection.
    std::unique_ptr<Connection> conn;
    // Indexed by the number of leading key values bound: selectFrom[0] takes none,
    // selectFrom[keyCount] the whole key.
    std::vector<std::unique_ptr<Statement>> selectFrom;
    std::unique_ptr<Statement> selectAfter, selectLast, selectRange, insertRow, updateRow,
        deleteRow;
    qint64 dataVersion = 0;

    // The buffer: a ranged cursor holds every row of its range that passes the
    // filter; an unranged one holds only its current record.
    std::vector<Values> rows;
    // Index into rows, or -1 for none; an unranged cursor has just 0 and -1 here.
    int current = -1;

    // The pending record: the values it started from and the texts written since.
    Values original;
    // While a record is pending, one entry per field; nullopt means untouched, which differs from
    // a text written as empty. Cleared otherwise, so it may be indexed only while pending() holds.
    std::vector<std::optional<QString>> written;
    bool modified = false;
    // The row number the new record takes among the buffered rows while inserting; stored rows
    // from there on appear one further down.
    int pendingRow = 0;

    Values key; // search key, one value per key field

    std::map<int, std::function<void()>> updaters;
    std::map<int, std::function<void(Change)>> listeners;
    // Shared by updaters and listeners, so an id belongs to one handler of either kind and
    // removeHandler need not know which.
    int nextHandlerId = 1;

    bool pending() const { return state == State::Inserting || state == State::Editing; }
    bool ranged() const { return q.filterRange && def.rangeField >= 0; }

    void requireOpen() const {
        if (state == State::Closed)
            throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed table"));
    }

    int fieldIndex(const QString& field) const {
        const int i = def.indexOf(field);
        if (i < 0)
            throw DatabaseError(QStringLiteral("Field '%1' not found").arg(field));
        return i;
    }

    Record recordOf(const Values& values) const {
        std::vector<QString> texts;
        for (size_t i = 0; i < def.fields.size(); ++i)
            texts.push_back(valueText(def.fields[i], values[i], fs));
        return Record(&def, std::move(texts));
    }

    // Lays the written texts over the formatted original without converting them, so a text that a
    // post would refuse, such as an incomplete date, is still shown as typed.
    Record pendingRecord() const {
        Record r = recordOf(original);
        for (size_t i = 0; i < written.size(); ++i)
            if (written[i])
                r.texts()[i] = *written[i];
        return r;
    }

    bool accepts(const Values& values) const {
        return !q.onFilterRecord || q.onFilterRecord(recordOf(values));
    }

    Values keyOf(const Values& values) const {
        Values k;
        for (int f : def.keyFields)
            k.push_back(values[f]);
        return k;
    }

    // Orders a record against the first `count` values of a key.
    int compareKey(const Values& values, const Values& k, int count) const {
        // Uses only the less-than of Value; neither being less counts as equal. Row (5, 3) against
        // key (5, 2) gives 0 for count 1 and 1 for count 2. With count 0 every row compares equal,
        // which is how a search without a key lands on the first row.
        for (int i = 0; i < count; ++i) {
            const Value& v = values[def.keyFields[i]];
            if (v < k[i])
                return -1;
            if (k[i] < v)
                return 1;
        }
        return 0;
    }

    void notify(Change change) {
        // Iterates over a copy, so a listener may add or remove handlers without invalidating the
        // loop; the change takes effect with the next notification.
        const auto copy = listeners;
        for (const auto& [id, listener] : copy)
            listener(change);
    }

    void setState(State s) {
        if (state == s)
            return;
        state = s;
        notify(Change::State);
    }

    void clearPending() {
        original.clear();
        written.clear();
        modified = false;
    }

    // Collects into a local vector and swaps it in at the end: when a conversion, a step or the
    // filter throws, rows keeps its old contents, which postPending relies on.
    void readRange() {
        const Value range = textValue(def.fields[def.rangeField], q.filterRange(), fs);
        std::vector<Values> read;
        const Statement::Scan scan(selectRange->bind({range}));
        while (selectRange->step()) {
            Values v = selectRange->row(def.fields);
            if (accepts(v))
                read.push_back(std::move(v));
        }
        rows = std::move(read);
    }

    // Steps past records the filter refuses and makes the first accepted one the whole buffer. On
    // false, rows and current are untouched, so next() can fail at the end without losing its
    // place.
    bool firstAccepted(Statement& st, const Values& params) {
        const Statement::Scan scan(st.bind(params));
        while (st.step()) {
            Values v = st.row(def.fields);
            if (accepts(v)) {
                rows = {std::move(v)};
                current = 0;
                return true;
            }
        }
        return false;
    }

    // Reads the file again and makes current the first record at or after the
    // first `count` values of `k`, else the last record, else none.
    void reposition(const Values& k, int count) {
        // Must come before a statement is picked below, because regaining access destroys the
        // prepared statements and makes new ones.
        regainFullAccess(false);
        if (ranged()) {
            readRange();
            // The last row is the fallback when no key reaches k. With keys 10, 20, 30, searching
            // 25 or 35 gives index 2 and searching 15 gives index 1. The early break relies on the
            // rows being in key order.
            current = rows.empty() ? -1 : int(rows.size()) - 1;
            for (int i = 0; i < int(rows.size()); ++i)
                if (compareKey(rows[i], k, count) >= 0) {
                    current = i;
                    break;
                }
        } else {
            const Values prefix(k.begin(), k.begin() + count);
            // The second scan runs only when nothing at or after the prefix passes the filter.
            // Both empty means that the filter accepts nothing, and the buffer is emptied.
            if (!firstAccepted(*selectFrom[count], prefix) && !firstAccepted(*selectLast, {})) {
                rows.clear();
                current = -1;
            }
        }
    }

    void moved(bool reread) {
        if (reread)
            notify(Change::DataSet);
        notify(Change::Record);
    }

    void runUpdaters() {
        const auto copy = updaters;
        for (const auto& [id, update] : copy)
            update();
    }

    // The values the pending record would store; the record's own checks.
    Values pendingValues() const {
        // Starts from the stored values and converts only the written texts, so an untouched field
        // is not sent through its display format and back. The required check below covers
        // untouched fields as well, which matters for an insert.
        Values values = original;
        for (size_t i = 0; i < def.fields.size(); ++i) {
            if (!written[i])
                continue;
            const FieldDef& f = def.fields[i];
            values[i] = textValue(f, *written[i], fs);
            if (f.kind == FieldKind::Text && characterCount(*written[i]) > f.width)
                throw DatabaseError(QStringLiteral("Field '%1' holds at most %2 characters")
                                        .arg(f.name)
                                        .arg(f.width));
        }
        for (size_t i = 0; i < def.fields.size(); ++i)
            if (def.fields[i].required && isBlank(values[i]))
                throw DatabaseError(
                    QStringLiteral("Field '%1' must have a value").arg(def.fields[i].name));
        return values;
    }

    // Throws with the state and the pending record intact as long as nothing is stored, so the
    // user can correct the texts and post again. Once the statement has run, an Error from reading
    // again or from afterPost leaves as AfterPostError.
    void postPending() {
        const Values values = pendingValues();
        regainFullAccess(true);
        if (state == State::Inserting) {
            insertRow->bind(values).step();
        } else {
            Values params = values;
            // The old key goes after the new values, because the edit may change key fields: a
            // record renamed from A to B must still be found under A.
            for (Value& v : keyOf(original))
                params.push_back(std::move(v));
            updateRow->bind(params).step();
            // No row matched the old key. Thrown before clearPending, so the written texts are not
            // lost.
            if (conn->database().changes() == 0)
                throw EngineError(QStringLiteral("Table %1: the record being edited is no "
                                                 "longer in the table")
                                      .arg(conn->path()),
                                  EngineError::Cause::RecordGone);
        }
        // Stored. From here on a failure must not pass for a refused post.
        clearPending();
        // Set directly rather than through setState, which would notify at once, while the buffer
        // still shows the rows from before the post.
        state = State::Browsing;
        try {
            // Searches by the new key. When the filter refuses the stored record, the next
            // accepted one becomes current, or else the last.
            reposition(keyOf(values), keyCount);
        } catch (const Error& e) {
            // The buffer keeps the rows it held; the listeners learn that the
            // pending row is gone.
            current = std::min(current, int(rows.size()) - 1);
            notify(Change::State);
            moved(true);
            throw AfterPostError(e.message());
        }
        notify(Change::State);
        // A ranged cursor has read its whole buffer again and reports a new data set; an unranged
        // one has only its current record to report.
        moved(ranged());
        if (!q.afterPost)
            return;
        try {
            q.afterPost();
        } catch (const AfterPostError&) {
            // Passed on as it is, so that it is not wrapped a second time by the handler below.
            throw;
        } catch (const Error& e) {
            throw AfterPostError(e.message());
        }
    }

    void cancelPending() {
        clearPending();
        state = State::Browsing;
        notify(Change::State);
        notify(Change::Record);
    }

    // Ends a pending change: posts it when a field was written, else drops it.
    void returnToBrowsing() {
        requireOpen();
        if (pending() && q.beforeReturnToBrowsing)
            q.beforeReturnToBrowsing();
        // Asked again because beforeReturnToBrowsing may have cancelled the change.
        if (pending()) {
            // Must precede the test of modified: the updaters write through setFieldText, which
            // sets it. An edit still held in a control would otherwise be dropped as unchanged.
            runUpdaters();
            if (modified)
                postPending();
            else
                cancelPending();
        } else {
            setState(State::Browsing);
        }
    }

    // Takes the values by copy, so the pending record does not depend on the buffer. Callers have
    // ended any earlier pending record first.
    void startPending(State s, Values from) {
        original = std::move(from);
        written.assign(def.fields.size(), std::nullopt);
        modified = false;
        // The new record takes the place of the current row, or row 0 in an empty view.
        pendingRow = current >= 0 ? current : 0;
        state = s;
        notify(Change::State);
        notify(Change::Record);
    }

    // Maps a visible row to its index in rows. Inserting at row 2 of five stored rows makes six
    // visible: row 1 stays 1, row 2 is the new record and has no index, row 5 becomes 4.
    int storedIndex(int row) const {
        return state == State::Inserting && row > pendingRow ? row - 1 : row;
    }

    // The statements first: SQLite closes no connection that has some left.
    void dropConnection() {
        selectFrom.clear();
        selectAfter.reset();
        selectLast.reset();
        selectRange.reset();
        insertRow.reset();
        updateRow.reset();
        deleteRow.reset();
        conn.reset();
    }

    // Drops the buffer and the pending record without posting. State and notifications are left to
    // the caller.
    void closeConnection() {
        dropConnection();
        rows.clear();
        current = -1;
        clearPending();
    }

    // A table opened for reading only because the disk had no room is opened
    // fully as soon as there is some: before a write (which fails as the full
    // open failed, when it does), and at a look for changes or a read, so
    // that what this and other programs store from then on is seen. True
    // when it was.
    bool regainFullAccess(bool forWriting) {
        // Never replaced inside a transaction, because the transaction belongs to the database of
        // the present connection.
        if (!conn || !conn->withoutRoom() || conn->database().inTransaction())
            return false;
        if (!forWriting && !conn->roomToOpenFully())
            return false;
        std::unique_ptr<Connection> full;
        try {
            // Opened while the old connection is still in place, so a failure leaves the cursor
            // reading as before.
            full = std::make_unique<Connection>(def, conn->path(), Connection::Access::Full);
        } catch (const EngineError&) {
            // Still no room (or another cause): that is the write's failure.
            if (forWriting)
                throw;
            return false;
        }
        dropConnection();
        conn = std::move(full);
        prepare();
        // SQLite's data_version can be compared only within one connection, so the number kept
        // from the old one is of no use here.
        dataVersion = conn->dataVersion();
        return true;
    }

    // Expects the statements to have been dropped, since selectFrom is appended to. Without a
    // range field selectRange stays null, and ranged() keeps it from being used.
    void prepare() {
        auto make = [&](const QByteArray& text) {
            return std::make_unique<Statement>(conn->database(), text);
        };
        for (const QByteArray& text : sql.selectFrom)
            selectFrom.push_back(make(text));
        selectAfter = make(sql.selectAfter);
        selectLast = make(sql.selectLast);
        if (def.rangeField >= 0)
            selectRange = make(sql.selectRange);
        insertRow = make(sql.insert);
        updateRow = make(sql.update);
        deleteRow = make(sql.remove);
    }
};

Cursor::Cursor(const TableDef& def, const platform::FormatSettings& formats)
    : d(std::make_unique<Impl>(*this, def, formats)) {}

// Listeners are not told, and a pending record is lost; whoever wants it stored posts it before.
Cursor::~Cursor() {
    d->closeConnection();
}

void Cursor::setDirectory(const QString& dir) {
    if (d->state != State::Closed)
        throw DatabaseError(QStringLiteral("Cannot change the directory of an open table"));
    d->dir = dir;
}

QString Cursor::directory() const {
    return d->dir;
}

void Cursor::open() {
    if (d->state != State::Closed)
        return;
    d->conn = std::make_unique<Connection>(d->def, tableFilePath(d->def, d->dir));
    try {
        d->prepare();
        d->dataVersion = d->conn->dataVersion();
        // Already browsing while the first record is sought, as the filter callbacks run in that
        // search. Listeners hear of the opening only after it succeeded as a whole.
        d->state = State::Browsing;
        d->reposition({}, 0);
    } catch (...) {
        d->closeConnection();
        d->state = State::Closed;
        throw;
    }
    d->notify(Change::State);
    d->moved(true);
}

void Cursor::close() {
    if (d->state == State::Closed)
        return;
    // A pending record is discarded here, without running the updaters or beforeReturnToBrowsing.
    d->closeConnection();
    d->state = State::Closed;
    d->notify(Change::State);
    d->moved(true);
}

// The reference is valid until the connection is replaced or dropped, so it must not be kept
// across other cursor calls.
Connection& Cursor::connection() const {
    d->requireOpen();
    return *d->conn;
}

Connection& Cursor::connectionForWriting() {
    d->requireOpen();
    d->regainFullAccess(true);
    return *d->conn;
}

// Full access has to be gained before the transaction starts, since regainFullAccess does nothing
// once one is running.
Batch::Batch(Cursor& cursor) : transaction_(cursor.connectionForWriting().database()) {}

void Batch::commit() {
    transaction_.commit();
}

bool Cursor::readOnly() const {
    return d->conn && d->conn->readOnly();
}

QString Cursor::filePath() const {
    return tableFilePath(d->def, d->dir);
}

bool Cursor::fileAtPath() const {
    return !d->conn || d->conn->atPath();
}

void Cursor::copyFileTo(const QString& path) {
    connection().copyTo(path);
}

// The state stays as it is, so requireOpen still passes although there is no connection until
// openFileAgain.
void Cursor::letGoOfFile() {
    d->requireOpen();
    d->dropConnection();
}

void Cursor::openFileAgain() {
    d->requireOpen();
    // Nothing was let go of, so the connection in use stays.
    if (d->conn)
        return;
    try {
        d->conn = std::make_unique<Connection>(d->def, tableFilePath(d->def, d->dir));
        d->prepare();
        // The buffer and the pending record are not touched; reread brings in the rows of the file
        // now open.
        d->dataVersion = d->conn->dataVersion();
    } catch (...) {
        // Without a file the kept state has nothing to stand on: the cursor closes, a pending
        // record is dropped and the listeners are told before the error travels on.
        d->closeConnection();
        d->state = State::Closed;
        d->notify(Change::State);
        d->moved(true);
        throw;
    }
}

bool Cursor::isOpen() const {
    return d->state != State::Closed;
}
Cursor::State Cursor::state() const {
    return d->state;
}

void Cursor::refilter() {
    d->returnToBrowsing();
    d->reposition({}, 0);
    d->moved(true);
}

bool Cursor::reread() {
    d->requireOpen();
    if (d->state != State::Browsing)
        return false;
    // Found again by key, not by row number, as rows may have been added or removed before it.
    if (d->current >= 0)
        d->reposition(d->keyOf(d->rows[d->current]), d->keyCount);
    else
        d->reposition({}, 0);
    d->moved(true);
    return true;
}

bool Cursor::changedElsewhere() {
    d->requireOpen();
    // Opened fully again, it may see what others stored meanwhile.
    if (d->regainFullAccess(false))
        return true;
    const qint64 version = connection().dataVersion();
    const bool changed = version != d->dataVersion;
    // Remembered at once, so a change is reported by one call only. The cursor's own commits do
    // not alter the number; another connection's do.
    d->dataVersion = version;
    return changed;
}

void Cursor::insert() {
    // May post an earlier record and so move the current row; the new record is placed relative to
    // where that leaves it.
    d->returnToBrowsing();
    d->startPending(State::Inserting, Values(d->def.fields.size()));
}

void Cursor::edit() {
    d->requireOpen();
    if (d->pending())
        return;
    // Leaves key entry, the one other state that can get here.
    d->setState(State::Browsing);
    if (d->current < 0)
        insert();
    else
        d->startPending(State::Editing, d->rows[d->current]);
}

void Cursor::post() {
    d->requireOpen();
    if (!d->pending())
        throw DatabaseError(QStringLiteral("Cannot post: the table is not in insert or edit mode"));
    // Lets controls write their last texts before the values are checked. beforeReturnToBrowsing
    // is not called on this path.
    d->runUpdaters();
    d->postPending();
}

void Cursor::cancel() {
    if (d->pending())
        d->cancelPending();
}

void Cursor::remove() {
    d->requireOpen();
    if (d->state == State::Inserting) {
        d->cancelPending();
        return;
    }
    if (d->current < 0)
        throw DatabaseError(QStringLiteral("Cannot delete: the table has no records"));
    // Copied before the delete, since reposition replaces the buffer. It is the key as stored,
    // whatever texts an edit has written over it.
    const Values deleted = d->keyOf(d->rows[d->current]);
    d->regainFullAccess(true);
    d->deleteRow->bind(deleted).step();
    d->clearPending();
    d->reposition(deleted, d->keyCount);
    d->setState(State::Browsing);
    d->moved(true);
}

void Cursor::moveTo(int row) {
    d->requireOpen();
    if (row < 0 || row >= rowCount())
        throw DatabaseError(QStringLiteral("Row %1 is out of range").arg(row));
    // The key is taken before returnToBrowsing, because a post there may reread and renumber the
    // rows. The pending new record has no stored key; asking for its row leaves current where the
    // post or cancel puts it.
    std::optional<Values> target;
    if (d->state != State::Inserting || row != d->pendingRow)
        target = d->keyOf(d->rows[d->storedIndex(row)]);
    d->returnToBrowsing();
    if (target)
        for (int i = 0; i < int(d->rows.size()); ++i)
            if (d->compareKey(d->rows[i], *target, d->keyCount) == 0)
                d->current = i;
    d->notify(Change::Record);
}

bool Cursor::next() {
    d->returnToBrowsing();
    if (d->current < 0)
        return false;
    if (d->ranged()) {
        if (d->current + 1 >= int(d->rows.size()))
            return false;
        ++d->current;
    } else if (!d->firstAccepted(*d->selectAfter, d->keyOf(d->rows[d->current]))) {
        return false;
    }
    d->notify(Change::Record);
    return true;
}

void Cursor::setKey() {
    d->returnToBrowsing();
    // One blank value per key field, so setFieldText can index the key directly.
    d->key.assign(d->keyCount, Value{});
    d->setState(State::KeyEntry);
}

void Cursor::gotoNearest() {
    d->returnToBrowsing();
    // Gives the key its full length even when setKey was never called.
    d->key.resize(d->keyCount);
    int count = 0;
    // Only the leading filled values count: for a key of 5, blank, 7 the search uses the 5 alone
    // and ignores the 7.
    while (count < d->keyCount && !isBlank(d->key[count]))
        ++count;
    d->reposition(d->key, count);
    d->moved(true);
}

void Cursor::setFieldText(const QString& field, const QString& text) {
    d->requireOpen();
    const int i = d->fieldIndex(field);
    if (d->state == State::KeyEntry) {
        const auto& keys = d->def.keyFields;
        const auto k = std::find(keys.begin(), keys.end(), i);
        if (k == keys.end())
            throw DatabaseError(QStringLiteral("Field '%1' is not part of the key").arg(field));
        // Stored by position within the key, not by field index: with key fields 3 and 0, a text
        // for field 0 goes to position 1. Listeners are not told, as the current record is
        // unchanged.
        d->key[k - keys.begin()] = textValue(d->def.fields[i], text, d->fs);
        return;
    }
    if (!d->pending())
        throw DatabaseError(
            QStringLiteral("Cannot modify field '%1': the table is not in insert or edit mode")
                .arg(field));
    // Kept as text; conversion and checks wait for the post. Writing the same text again still
    // counts as a modification.
    d->written[i] = text;
    d->modified = true;
    d->notify(Change::Record);
}

// While a record is pending its written texts win over the original values. In key entry the
// result is the current record's text, not what was entered into the key.
QString Cursor::fieldText(const QString& field) const {
    const int i = d->fieldIndex(field);
    if (d->pending())
        return d->written[i] ? *d->written[i] : valueText(d->def.fields[i], d->original[i], d->fs);
    if (d->current < 0)
        return {};
    return valueText(d->def.fields[i], d->rows[d->current][i], d->fs);
}

bool Cursor::hasRecord() const {
    return d->state == State::Inserting || d->current >= 0;
}
bool Cursor::modified() const {
    return d->pending() && d->modified;
}

int Cursor::rowCount() const {
    return int(d->rows.size()) + (d->state == State::Inserting ? 1 : 0);
}

int Cursor::currentRow() const {
    return d->state == State::Inserting ? d->pendingRow : d->current;
}

// While editing, the row shows its stored values; the written texts are available through
// fieldText. Only a new record is returned with its pending texts.
Record Cursor::row(int index) const {
    if (index < 0 || index >= rowCount())
        throw DatabaseError(QStringLiteral("Row %1 is out of range").arg(index));
    if (d->state == State::Inserting && index == d->pendingRow)
        return d->pendingRecord();
    return d->recordOf(d->rows[d->storedIndex(index)]);
}

int Cursor::addUpdater(std::function<void()> update) {
    d->updaters[d->nextHandlerId] = std::move(update);
    return d->nextHandlerId++;
}

// Handlers run in the order of their ids, so in the order they were added.
int Cursor::addListener(std::function<void(Change)> listener) {
    d->listeners[d->nextHandlerId] = std::move(listener);
    return d->nextHandlerId++;
}

void Cursor::removeHandler(int id) {
    d->updaters.erase(id);
    d->listeners.erase(id);
}

} // namespace lembrix::db
