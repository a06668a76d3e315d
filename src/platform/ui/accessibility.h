#pragma once
// What assistive technologies (screen readers, through the accessibility bus)
// read of windows beyond what Qt tells them on its own.
#include <QKeySequence>
#include <initializer_list>

class QWidget;

namespace lembrix::platform {

// Installs the program's own accessible interfaces (the month calendar's days,
// the windows below). Safe to call more than once.
void installAccessibility();

// The window is announced as an alert when it comes up: its name is its
// title, its description the texts of its visible labels, read top to bottom.
void exposeAsAlert(QWidget* window);
// A dialog described, like an alert, by the texts of its visible labels.
void describeByLabels(QWidget* dialog);

// The field keeps these keys for itself while it has the focus, even where a
// shortcut of its window uses them.
void keepKeys(QWidget* field, std::initializer_list<QKeySequence> keys);

} // namespace lembrix::platform
