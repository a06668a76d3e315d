#pragma once
// Hints: a short part (the tool tip) and a long part (the status bar),
// separated by the first vertical bar. A hint without a bar is both.
// A hint also tells assistive technologies what a control is: an icon-only
// button is named by the short part, and the long part describes the control.
#include <QKeySequence>
#include <QString>

class QAbstractButton;
class QAction;
class QKeySequence;
class QWidget;

namespace lembrix::platform {

QString shortHint(const QString& hint);
QString longHint(const QString& hint);

// Gives a control its hint. Only toolbar buttons pass showToolTip: the rest of
// the main window shows no tool tips, their hints reach the status bar only.
void setHint(QWidget* control, const QString& hint, bool showToolTip = false);
void setHint(QAction* item, const QString& hint);
// The hint of the control, or of the nearest enclosing control that has one.
QString hintOf(const QWidget* control);
QString hintOf(const QAction* item);

// Gives a button a keyboard shortcut; a tool tip names the key after the
// hint's short part, as in "Novo (Ctrl+N)".
void setShortcut(QAbstractButton* button, const QKeySequence& key);
// The same for a key that steps (the month arrows): every press clicks the
// button at once, however fast the presses come, and a key held down repeats.
// A plain button's key shows the button pressed for a moment and merges the
// presses made meanwhile.
void setSteppingShortcut(QAbstractButton* button, const QKeySequence& key);
// The key that opens a button's own menu (its right-click menu), named in its
// tool tip after the button's key: "Esconder (Ctrl+H; opções: Ctrl+Shift+H)".
void setMenuKey(QAbstractButton* button, const QKeySequence& key);
QKeySequence menuKey(const QAbstractButton* button);

} // namespace lembrix::platform
