#pragma once
#include <functional>

namespace lembrix::test {

// Runs check as an ordinary user, so that permission bits apply even when the
// tests run as root, as CI does: as root, in a child process switched to the
// user nobody; otherwise in this process. Returns what check returned, false
// when it threw or the switch failed. Files it should see must be readable by
// nobody.
bool asUnprivilegedUser(const std::function<bool()>& check);

} // namespace lembrix::test
