#pragma once
// What the person reads when the appointment table stands in the way.
#include "platform/errors.h"

#include <QString>

namespace lembrix::store {

// The cause of a failure of the table at `path`, in the person's words.
QString failureText(const EngineError& failure, const QString& path);

enum class Change { Save, Delete };

// The same, at a save or a delete that did not happen: what became of what
// was typed or chosen, and what to do next.
QString refusedChangeText(const EngineError& failure, const QString& path,
                          Change change = Change::Save);

} // namespace lembrix::store
