#pragma once
// The one failure of the calendar sync, for every part of it: the HTTP client,
// the state file, the password.
#include "platform/errors.h"

namespace lembrix::sync {

// The run cannot go on: the server cannot be reached, refuses the password,
// the calendar is missing... The message says which, and never holds a secret.
class SyncError : public Error {
public:
    using Error::Error;
};

} // namespace lembrix::sync
