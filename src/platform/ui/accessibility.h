#pragma once
// What assistive technologies (screen readers, through the accessibility bus)
// read of windows beyond what Qt tells them on its own.
#include <QKeySequence>
#include <initializer_list>

class QString;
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

// A pop-up window (a field's drop-down calendar) is listed among the
// program's windows while it is shown, named as given, so that a screen
// reader finds it in the tree and not only through the focus; Qt leaves
// pop-ups out of that list.
void listPopupAsWindow(QWidget* popup, const QString& name);

// The field keeps these keys for itself while it has the focus, even where a
// shortcut of its window uses them.
void keepKeys(QWidget* field, std::initializer_list<QKeySequence> keys);

} // namespace lembrix::platform
