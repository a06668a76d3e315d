#pragma once
// The one failure of the calendar sync, for every part of it: the HTTP client,
// the state file, the password.
#include "platform/errors.h"

namespace lembrix::sync {

// The run cannot go on: the server cannot be reached, refuses the password,
// the calendar is missing... The message says which, and never holds a secret.
class SyncError : public Error {
public:
    // What stands in the way, for a caller that tells the person in its own words.
    enum class Reason {
        Other,
        HostNotFound, // no such server name
        Unreachable,  // no answer: no network, the server down, too slow
        Certificate,  // the server's certificate cannot be trusted
        Unauthorized, // the user name or the password was refused
        NoCalendar,   // the address or the account leads to no calendar
        MassDeletion, // most of one side would be deleted; nothing was changed
    };
    explicit SyncError(const QString& message, Reason reason = Reason::Other)
        : Error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

} // namespace lembrix::sync
