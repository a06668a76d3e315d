#pragma once
// The three kinds of failure the system tells apart, plus I/O failures of the
// platform itself (a settings file that cannot be written).
#include <QString>
#include <stdexcept>

namespace lembrix {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A text that must be read as a date or a time is not one.
class ConversionError : public Error {
public:
    using Error::Error;
};

// A cursor is misused: post while browsing, delete with no records, unknown field...
class DatabaseError : public Error {
public:
    using Error::Error;
};

// Whatever the table store itself reports: key violation, missing or bad file, lock.
class EngineError : public DatabaseError {
public:
    // What stands in the way, for whoever must tell the person; the message
    // carries the store's own words.
    enum class Cause {
        Other,
        KeyViolation, // the key is taken
        Missing,      // no file or no directory at the path
        Unreadable,   // no right to read the file
        NotATable,    // the file holds something else
        Damaged,      // the file is cut short or corrupt
        Locked,       // another program holds the table
        ReadOnly,     // the table may be read, not written
        Full,         // no room left on the disk
        RecordGone,   // the record being changed was deleted by another program
        Moved,        // the path no longer names the open file
    };
    explicit EngineError(const QString& message, Cause cause = Cause::Other)
        : DatabaseError(message), cause_(cause) {}
    Cause cause() const { return cause_; }

private:
    Cause cause_;
};

// A post whose record reached the file, after which something failed: reading
// the file again, or the after-post event. Not a database error: the record is
// stored, and whoever catches database errors to offer the post again must not
// take it for one.
class AfterPostError : public Error {
public:
    using Error::Error;
};

// A file the platform could not read or write; the message names the file.
class IoError : public Error {
public:
    using Error::Error;
};

} // namespace lembrix
