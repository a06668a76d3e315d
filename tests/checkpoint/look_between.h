#pragma once
// The moment between two looks that opening the table takes at its files: a
// loaded machine may hold the opening process there for as long as another
// process takes to write. Here the test decides what happens in it.
#include <QString>
#include <functional>

namespace lembrix::test {

// Once this process next looks whether `path` exists (a stat of it, as
// QFileInfo makes), `meanwhile` runs after the answer and before the look
// returns. Nothing runs when another path is looked at.
void afterNextLookAt(const QString& path, std::function<void()> meanwhile);

// Whether the look came, and `meanwhile` ran.
bool lookCame();

} // namespace lembrix::test
