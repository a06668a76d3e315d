#pragma once
// The appointments between the windows and the table file: the one owner of
// the table's two cursors. The windows show what it answers in typed values
// and send the person's actions to it; no widget's text is read back as data.
#include "platform/db/cursor.h"
#include "platform/sys/formats.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>
#include <vector>

namespace lembrix::store {

// A place in the table's key order: a day, and the time as the table names it.
struct Slot {
    QDate day;
    // The time as stored: "hh:nn" for all that this program writes. Another
    // program may have stored another form; the text is what names the row.
    // As a search key it may carry seconds ("08:00:30" comes after "08:00").
    QString hora;

    // The slot of a day and a time of day, the time written "hh:nn".
    static Slot at(const QDate& day, const QTime& time, const platform::FormatSettings& formats);
    bool operator==(const Slot&) const = default;
    // Key order: the day, then the time text character by character.
    bool operator<(const Slot& other) const;
};

// One appointment as stored.
struct Appointment {
    Slot slot;
    // The day as its text is stored ("d/m/yyyy"): the day view lists by it.
    QString data;
    QString description;
    // `slot.hora` read as a time of day; invalid when it does not read as one.
    QTime time;
};

class Agenda {
public:
    enum class Change { Saved, Removed, Elsewhere };

    // The table in `dir` (empty: the current directory), read by `formats`.
    Agenda(const QString& dir, const platform::FormatSettings& formats);
    ~Agenda();
    Agenda(const Agenda&) = delete;
    Agenda& operator=(const Agenda&) = delete;

    // The directory of the table; DatabaseError while open.
    void setDirectory(const QString& dir);
    // Opens the table; no effect when open. EngineError as db::Cursor::open.
    void open();
    bool isOpen() const;
    QString filePath() const;
    // The table file no longer at its path: kept there again (see
    // store::keepTableAtPath); what the person is told, else empty.
    QString keepAtPath(const QDateTime& now);
    // True when another program committed to the table since the last look;
    // the listeners then hear Change::Elsewhere.
    bool noticeChangesElsewhere();

    // Every change of the table through this agenda, and those noticed of
    // others. A listener's exception travels out of the call that changed.
    void addListener(std::function<void(Change)> listener);

    // The selected day and its appointments, through the day cursor.
    QDate selectedDay() const;
    // Reads the day's appointments; a record being added or edited ends as
    // the cursor ends it on a return to browsing.
    void selectDay(const QDate& day);
    // The day read again from the file, staying on the current appointment.
    void rereadDay();
    std::vector<Appointment> dayAppointments() const;
    // The day's current appointment, or the record being added or edited.
    std::optional<Appointment> current() const;
    // The grid and the description field bind to it; the day's record being
    // added or edited is its pending record.
    db::Cursor& dayCursor();
    // Runs when the current appointment or the pending record changes.
    std::function<void()> onCurrentChanged;

    // The person's edit of the day, on the day cursor's pending record.
    void beginNew();
    void beginEdit();
    void cancelEdit();
    bool editing() const; // a record is being added or edited
    bool adding() const;  // a new record, not stored yet
    // Stores the record being added or edited at `slot`, with the description
    // its bound field holds; the slot's day becomes the selected day. A slot
    // already taken is an EngineError (KeyViolation); nothing pending, a
    // DatabaseError.
    void save(const Slot& slot);
    // Removes the current appointment (drops a new record not yet stored).
    void removeCurrent();

    // The first appointment at or after `from` in key order, else the last
    // one, else none.
    std::optional<Appointment> nearest(const Slot& from);
    // The appointment that follows `slot` in key order; none at the end.
    std::optional<Appointment> after(const Slot& slot);
    // By moment: an appointment's day and its stored time read as a time of
    // day, whatever form the time was stored in ("9:05" comes before
    // "14:00"); appointments of one moment follow each other in key order.
    // Rows whose time reads as no time of day have no moment and are passed
    // over. The first appointment due at or after `time` of `day`, else the
    // latest one, else none.
    std::optional<Appointment> firstDue(const QDate& day, const QTime& time);
    // The appointment due next after `a` (one that has a moment) by moment;
    // none at the end.
    std::optional<Appointment> dueAfter(const Appointment& a);
    // Every appointment, in key order. ConversionError, in the reader's
    // words, for a day key that another program stored as no day.
    std::vector<Appointment> all();

    // Stores `a` at its slot: what the slot held is replaced, else it is added.
    void put(const Appointment& a);
    // Removes what the slot holds; false when it holds nothing.
    bool remove(const Slot& slot);

    // Every put and remove from here until commit reaches the file in one
    // transaction, or none does. EngineError when another program holds the
    // writer's lock, or the file refuses the commit.
    class Batch {
    public:
        explicit Batch(Agenda& agenda);
        void commit();

    private:
        db::Batch batch_;
    };

private:
    Appointment read(const std::function<QString(const QString&)>& text) const;
    Appointment read(const db::Cursor& cursor) const;
    bool position(const Slot& slot);
    // Writes the slot into the cursor's pending record (day text, key, time);
    // the day text written.
    QString place(db::Cursor& cursor, const Slot& slot) const;
    void tell(Change change);
    // The appointments of `day` that have a moment, in moment order; held
    // until the next day read or the next commit to the file.
    const std::vector<Appointment>& dueOn(const QDate& day);
    // The first day after `day` that holds any row, by the day key.
    std::optional<QDate> dayAfter(const QDate& day);
    // The first appointment due on a day holding rows from `day` on.
    std::optional<Appointment> firstDueFrom(std::optional<QDate> day);

    const platform::FormatSettings& formats_;
    db::Cursor day_;                 // ranged by the selected day's text
    db::Cursor search_;              // the whole table, in key order
    db::Cursor byDay_;               // one calendar day's rows, read at once
    QDate dayRead_;                  // the day byDay_ reads
    std::optional<QDate> dayListed_; // the day dueList_ holds
    std::vector<Appointment> dueList_;
    QDate selected_;
    QString selectedText_; // the Data text the day cursor lists
    std::vector<std::function<void(Change)>> listeners_;
};

} // namespace lembrix::store
