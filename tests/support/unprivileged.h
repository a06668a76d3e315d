#pragma once
#include <QString>
#include <functional>

namespace lembrix::test {

// Runs check as an ordinary user, so that permission bits apply even when the
// tests run as root, as CI does: as root, in a child process switched to the
// user nobody; otherwise in this process. Returns what check returned, false
// when it threw or the switch failed. Files it should see must be readable by
// nobody.
bool asUnprivilegedUser(const std::function<bool()>& check);

// Runs check as above while the directory may be listed but not written by
// anyone (mode 0555), then gives its owner every right back (0700).
bool inReadOnlyDirectory(const QString& dir, const std::function<bool()>& check);

} // namespace lembrix::test
