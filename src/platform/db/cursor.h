#pragma once
// A cursor on one keyed table file: its own state, current record and buffer.
// The platform knows tables, fields and cursors; what the table holds is the
// business of whoever supplies the TableDef.
#include "platform/db/database.h"
#include "platform/db/table_def.h"
#include "platform/sys/formats.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace lembrix::db {

class Connection;

// The field texts of one record, as the filter callback and the grid see them.
class Record {
public:
    Record() = default;
    explicit Record(const TableDef* def, std::vector<QString> texts = {});
    // The text of the named field; empty for a blank field. DatabaseError for an unknown name.
    QString text(const QString& field) const;
    bool isBlank(const QString& field) const;
    const std::vector<QString>& texts() const { return texts_; }
    std::vector<QString>& texts() { return texts_; }

private:
    const TableDef* def_ = nullptr;
    std::vector<QString> texts_; // one per field; a null QString is blank
};

class Cursor {
public:
    enum class State { Closed, Browsing, Inserting, Editing, KeyEntry };
    enum class Change { DataSet, Record, State }; // what listeners are told

    Cursor(const TableDef& def, const platform::FormatSettings& formats);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Database directory; an empty text is the current directory. DatabaseError while open.
    void setDirectory(const QString& dir);
    QString directory() const;
    // Opens the file, checks that it holds our table, makes the first record seen
    // current. No effect when open. EngineError for a missing, foreign, damaged or
    // locked file; such a file is never written.
    void open();
    void close();
    bool isOpen() const;
    // Open on a file that may be read but not written. A table opened for
    // reading only because its disk was full is opened fully again by itself
    // once there is room; until then a write fails as on a full disk.
    bool readOnly() const;
    // The table file the directory names.
    QString filePath() const;
    // False once the path no longer names the file the cursor has open
    // (removed, renamed, replaced); true while closed.
    bool fileAtPath() const;
    // Writes the open table whole into a new file at `path`.
    void copyFileTo(const QString& path);
    // Lets go of the file and opens the one at the path again, keeping the
    // state, the current record and a pending record. Between the two the
    // cursor must not be used.
    void letGoOfFile();
    void openFileAgain();
    State state() const;

    // Record filter: the callback decides; the range (exact match on the table's
    // range field) only narrows what is read, and must keep every record the
    // callback accepts. Without a range the cursor sees the whole table.
    std::function<bool(const Record&)> onFilterRecord;
    std::function<QString()> filterRange;
    void refilter(); // return to browsing, then the first record that passes
    // While browsing: reads the file again and stays on the current record, or
    // on the next one in key order when it is gone. Nothing otherwise (false).
    bool reread();
    // True when another connection (another program, or another cursor of this
    // one) has committed to the file since open or since the previous call.
    bool changedElsewhere();

    void insert(); // return to browsing, then a blank record at the current row
    void edit();   // nothing while inserting/editing; insert on an empty view
    // DatabaseError while browsing; EngineError on refusal. AfterPostError when
    // the record was stored and what follows (reading again, afterPost) failed.
    void post();
    void cancel();        // drop pending changes, browse again on the previous record
    void remove();        // cancel while inserting; DatabaseError on an empty view
    void moveTo(int row); // return to browsing, then that row becomes current
    // Return to browsing, then the next record in key order that passes the
    // filter becomes current; false (and no move) at the end.
    bool next();

    void setKey();      // return to browsing, clear the key, enter key entry
    void gotoNearest(); // first at or after the key; else the last; else none

    // Into the key (key entry) or the pending record (inserting/editing).
    // A Date field reads the text as a date (ConversionError at post for the record,
    // at once for the key). DatabaseError while browsing or for an unknown field.
    void setFieldText(const QString& field, const QString& text);
    // The current record's text; empty without a current record.
    QString fieldText(const QString& field) const;
    bool hasRecord() const;
    bool modified() const; // a field was written since insert/edit began

    // The rows the cursor sees (a ranged cursor holds all of them; an unranged
    // one holds only its current record). The pending new record is a row too.
    int rowCount() const;
    int currentRow() const; // -1 without a current record
    Record row(int index) const;

    // Runs when a pending change is about to end by a return to browsing (not
    // by post or cancel); it may cancel the change itself.
    std::function<void()> beforeReturnToBrowsing;
    // After a successful post (TableAfterPost). An error thrown here travels out of post.
    std::function<void()> afterPost;
    // Data-bound edits write their changed texts through setFieldText here,
    // before a post and before a return to browsing.
    int addUpdater(std::function<void()> update);
    // Data-bound controls refresh themselves here.
    int addListener(std::function<void(Change)> listener);
    void removeHandler(int id);

private:
    friend class Batch;
    Connection& connection() const; // DatabaseError while closed
    // The connection, opened fully first where it was opened for reading
    // only for want of room and there is room now.
    Connection& connectionForWriting();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Makes every post and delete through an open cursor, from here until commit,
// one transaction: they all reach the file, or none does. Takes the writer's
// lock at once (EngineError when another program holds it). Ended without
// commit, it rolls back; the cursor may then show records that are gone, until
// it reads the file again (refilter).
class Batch {
public:
    explicit Batch(Cursor& cursor);

    void commit(); // EngineError when the file refuses it; the batch is then rolled back

private:
    Transaction transaction_;
};

} // namespace lembrix::db
