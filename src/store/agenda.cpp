/*
 * Answers for the appointments through three cursors on one table: day_ lists and edits the
 * selected day, search_ looks up and writes anywhere in key order, and byDay_ reads one day's rows
 * for the questions about moments. The filters of day_ and byDay_ read selectedText_ and dayRead_
 * when they run, so those are set before a refilter or post. Look-ups place search_ with
 * position() and then read the row it stands on. Changes made through either writing cursor end in
 * tell(), which runs the listeners.
 */
#include "store/agenda.h"

#include "platform/errors.h"
#include "store/compromisso_table.h"
#include "store/table_keeper.h"

#include <algorithm>
#include <tuple>

namespace lembrix::store {

namespace {
// The day text the calendar selects: 5/3/2024.
QString calendarDayText(const QDate& day) {
    return QString("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year());
}
} // namespace

Slot Slot::at(const QDate& day, const QTime& time, const platform::FormatSettings& formats) {
    return {day, platform::formatTime("hh:nn", time, formats)};
}

// Text order is not time order: "9:05" comes after "14:00" here, because '9' is greater than '1'.
// dueBefore orders by moment.
bool Slot::operator<(const Slot& other) const {
    if (day != other.day)
        return day < other.day;
    return hora < other.hora;
}

Agenda::Agenda(const QString& dir, const platform::FormatSettings& formats)
    : formats_(formats), day_(compromissoTable(), formats), search_(compromissoTable(), formats),
      byDay_(compromissoTableByDay(), formats) {
    setDirectory(dir);
    byDay_.filterRange = [this] {
        return platform::formatDate(formats_.shortDateFormat, dayRead_, formats_);
    };
    day_.onFilterRecord = [this](const db::Record& r) {
        return dayFilterAccepts(r, selectedText_);
    };
    day_.filterRange = [this] { return selectedText_; };
    // A post on day_ reports itself here, which is why save() has no tell() of its own; put()
    // writes through search_ and tells directly.
    day_.afterPost = [this] { tell(Change::Saved); };
    day_.addListener([this](db::Cursor::Change) {
        if (onCurrentChanged)
            onCurrentChanged();
    });
}

Agenda::~Agenda() = default;

void Agenda::setDirectory(const QString& dir) {
    day_.setDirectory(dir);
    search_.setDirectory(dir);
    byDay_.setDirectory(dir);
}

// The searching cursor opens at its first search.
void Agenda::open() {
    day_.open();
}

bool Agenda::isOpen() const {
    return day_.isOpen();
}

QString Agenda::filePath() const {
    return day_.filePath();
}

QString Agenda::keepAtPath(const QDateTime& now) {
    // The day reader opens again at its next read, on the file at the path.
    if (byDay_.isOpen() && !byDay_.fileAtPath()) {
        byDay_.close();
        // Forgotten along with the cursor, or dueOn could go on answering from rows of the former
        // file.
        dayListed_.reset();
    }
    return keepTableAtPath(day_, search_, now);
}

// Only passes the news on; the day's rows are read again by rereadDay or selectDay.
bool Agenda::noticeChangesElsewhere() {
    if (!day_.isOpen() || !day_.changedElsewhere())
        return false;
    tell(Change::Elsewhere);
    return true;
}

void Agenda::addListener(std::function<void(Change)> listener) {
    listeners_.push_back(std::move(listener));
}

// Listeners run in the order they were added, and an exception from one keeps the later ones from
// hearing. None may add a listener from inside the call, as that can move the vector under this
// loop.
void Agenda::tell(Change change) {
    for (const auto& listener : listeners_)
        listener(change);
}

QDate Agenda::selectedDay() const {
    return selected_;
}

void Agenda::selectDay(const QDate& day) {
    selected_ = day;
    selectedText_ = calendarDayText(day);
    day_.refilter();
}

void Agenda::rereadDay() {
    day_.reread();
}

// `text` gives a field's text by name, so listed rows and a cursor's current record are read
// alike. The day and the time are converted apart: one that fails stays invalid without losing the
// other or the description.
Appointment Agenda::read(const std::function<QString(const QString&)>& text) const {
    Appointment a;
    a.data = text(field::Data);
    a.description = text(field::Descricao);
    a.slot.hora = text(field::Hora);
    try {
        a.slot.day = platform::strToDate(text(field::DataKey), formats_);
    } catch (const ConversionError&) {
        // A record being added has no day yet.
    }
    try {
        a.time = platform::strToTime(a.slot.hora, formats_);
    } catch (const ConversionError&) {
        // A time that another program stored in another form.
    }
    return a;
}

Appointment Agenda::read(const db::Cursor& cursor) const {
    return read([&cursor](const QString& field) { return cursor.fieldText(field); });
}

std::vector<Appointment> Agenda::dayAppointments() const {
    std::vector<Appointment> list;
    for (int i = 0; i < day_.rowCount(); ++i) {
        const db::Record r = day_.row(i);
        list.push_back(read([&r](const QString& field) { return r.text(field); }));
    }
    return list;
}

std::optional<Appointment> Agenda::current() const {
    if (!day_.isOpen() || !day_.hasRecord())
        return std::nullopt;
    return read(day_);
}

db::Cursor& Agenda::dayCursor() {
    return day_;
}

void Agenda::beginNew() {
    day_.insert();
}

void Agenda::beginEdit() {
    day_.edit();
}

void Agenda::cancelEdit() {
    day_.cancel();
}

bool Agenda::editing() const {
    const auto state = day_.state();
    return state == db::Cursor::State::Inserting || state == db::Cursor::State::Editing;
}

bool Agenda::adding() const {
    return day_.state() == db::Cursor::State::Inserting;
}

// The same text goes into the Data and DataKey fields. save() takes it back as the text day_ lists
// by.
QString Agenda::place(db::Cursor& cursor, const Slot& slot) const {
    QString data = platform::formatDate("d/m/yyyy", slot.day, formats_);
    cursor.setFieldText(field::Hora, slot.hora);
    cursor.setFieldText(field::Data, data);
    cursor.setFieldText(field::DataKey, data);
    return data;
}

void Agenda::save(const Slot& slot) {
    // The day cursor lists the saved day once the record is stored.
    selectedText_ = place(day_, slot);
    selected_ = slot.day;
    day_.post();
}

void Agenda::removeCurrent() {
    // Asked before the removal, which ends the inserting state. Dropping a record never stored
    // changes nothing in the table, so the listeners are not told.
    const bool stored = day_.state() != db::Cursor::State::Inserting;
    day_.remove();
    if (stored)
        tell(Change::Removed);
}

// True means only that search_ stands on some row, not that the slot was found. With rows at 08:00
// and 10:00 of a day, 09:00 lands on 10:00, and 11:00 on a later day's row or, at the table's end,
// back on 10:00. Callers compare the slot read.
bool Agenda::position(const Slot& slot) {
    search_.open();
    search_.setKey();
    search_.setFieldText(field::DataKey,
                         platform::formatDate(formats_.shortDateFormat, slot.day, formats_));
    search_.setFieldText(field::Hora, slot.hora);
    search_.gotoNearest();
    return search_.hasRecord();
}

std::optional<Appointment> Agenda::nearest(const Slot& from) {
    if (!position(from))
        return std::nullopt;
    return read(search_);
}

std::optional<Appointment> Agenda::after(const Slot& slot) {
    if (!position(slot))
        return std::nullopt;
    const Appointment found = read(search_);
    // With rows at 08:00 and 10:00, a search from 09:00 already stands on the answer, while one
    // from 08:00 stands on 08:00 itself and needs the step below.
    if (slot < found.slot)
        return found;
    // The slot itself, or the last appointment before it.
    if (!search_.next())
        return std::nullopt;
    return read(search_);
}

namespace {
// Moment order; the key orders the appointments of one moment.
bool dueBefore(const Appointment& a, const Appointment& b) {
    return std::tie(a.slot.day, a.time, a.slot.hora) < std::tie(b.slot.day, b.time, b.slot.hora);
}
} // namespace

// The reference is to dueList_, which the next call may refill, so callers copy what they keep
// before asking for another day.
const std::vector<Appointment>& Agenda::dueOn(const QDate& day) {
    byDay_.open();
    // The day held is read again once any connection committed to the file.
    const bool changed = byDay_.changedElsewhere();
    if (!changed && dayListed_ == day)
        return dueList_;
    // Unmarked first: if reading fails halfway, the partial list is not taken for a whole day at
    // the next call.
    dayListed_.reset();
    dueList_.clear();
    dayRead_ = day;
    byDay_.refilter();
    for (int i = 0; i < byDay_.rowCount(); ++i) {
        const db::Record r = byDay_.row(i);
        // The day is the one read: its key is not read back as a text.
        Appointment a{
            {day, r.text(field::Hora)}, r.text(field::Data), r.text(field::Descricao), {}};
        try {
            a.time = platform::strToTime(a.slot.hora, formats_);
        } catch (const ConversionError&) {
            continue; // no time of day: no moment
        }
        dueList_.push_back(std::move(a));
    }
    // Most days are stored in the form this program writes, in moment order already.
    if (!std::is_sorted(dueList_.begin(), dueList_.end(), dueBefore))
        std::sort(dueList_.begin(), dueList_.end(), dueBefore);
    dayListed_ = day;
    return dueList_;
}

std::optional<QDate> Agenda::dayAfter(const QDate& day) {
    const QDate following = day.addDays(1);
    if (!following.isValid() || !position({following, QString()}))
        return std::nullopt;
    // With rows on the 5th and the 9th only, asking after the 5th searches from the 6th and finds
    // the 9th. Asking after the 9th searches from the 10th and falls back to the 9th, which is
    // earlier than asked and so means none.
    const QDate found = read(search_).slot.day;
    // Past the last day the search stands on the last row.
    if (!found.isValid() || found < following)
        return std::nullopt;
    return found;
}

std::optional<Appointment> Agenda::firstDueFrom(std::optional<QDate> day) {
    // A day whose times all fail to read gives an empty list and is stepped over. Each step moves
    // to a later day, so the loop ends.
    for (; day; day = dayAfter(*day)) {
        const std::vector<Appointment>& list = dueOn(*day);
        if (!list.empty())
            return list.front();
    }
    return std::nullopt;
}

std::optional<Appointment> Agenda::firstDue(const QDate& day, const QTime& time) {
    for (const Appointment& a : dueOn(day))
        if (a.time >= time)
            return a;
    if (auto later = firstDueFrom(dayAfter(day)))
        return later;
    // Nothing at or after: the latest, by moment on the last day.
    if (!position({QDate(9999, 12, 31), QString()}))
        return std::nullopt;
    const Appointment last = read(search_);
    if (!last.slot.day.isValid())
        return last;
    // The last row by key need not be the latest of its day, as "9:05" sorts after "14:00"; the
    // day's list in moment order decides.
    const std::vector<Appointment>& list = dueOn(last.slot.day);
    return list.empty() ? last : list.back();
}

std::optional<Appointment> Agenda::dueAfter(const Appointment& a) {
    // The comparison is strict, so `a` itself is passed over, and it need not be stored any more
    // for the next one to be found.
    for (const Appointment& b : dueOn(a.slot.day))
        if (dueBefore(a, b))
            return b;
    return firstDueFrom(dayAfter(a.slot.day));
}

std::vector<Appointment> Agenda::all() {
    search_.open();
    search_.refilter();
    std::vector<Appointment> list;
    for (bool more = search_.hasRecord(); more; more = search_.next()) {
        // Read for its failure alone: read() would take a day key that is no day as none.
        platform::strToDate(search_.fieldText(field::DataKey), formats_);
        list.push_back(read(search_));
    }
    return list;
}

void Agenda::put(const Appointment& a) {
    // The slots are compared by their text: "9:05" and "09:05" are two slots, and putting one
    // leaves the other alone. On a match only the description is written.
    if (position(a.slot) && read(search_).slot == a.slot) {
        search_.edit();
        search_.setFieldText(field::Descricao, a.description);
        search_.post();
    } else {
        search_.insert();
        place(search_, a.slot);
        search_.setFieldText(field::Descricao, a.description);
        search_.post();
    }
    tell(Change::Saved);
}

bool Agenda::remove(const Slot& slot) {
    // position() may stand on a neighbour, so without this comparison another appointment would be
    // removed.
    if (!position(slot) || read(search_).slot != slot)
        return false;
    search_.remove();
    tell(Change::Removed);
    return true;
}

// The comma opens search_ before the batch is built on it. put and remove write through this same
// cursor, which brings them into the transaction.
Agenda::Batch::Batch(Agenda& agenda) : batch_((agenda.search_.open(), agenda.search_)) {}

void Agenda::Batch::commit() {
    batch_.commit();
}

} // namespace lembrix::store
