#pragma once
// The keys a window answers to, as its key list (F1) shows them. The list is
// read from the window itself: a button's key from the button, the same key
// its tool tip names; every other key is described where it is bound.
#include <QKeySequence>
#include <QList>
#include <QString>

class QObject;
class QWidget;

namespace lembrix::platform {

struct KeyEntry {
    QString keys; // "F4 ou Alt+Down"
    QString what;
};

// Describes keys bound on `owner` (a window's shortcut, a field's own keys);
// alternatives for the same thing are given together.
void describeKeys(QObject* owner, const QList<QKeySequence>& keys, const QString& what);

// The window's keys: each button's key and its menu key, under the button's
// name, then the described keys, in the order the controls were made.
QList<KeyEntry> keysOf(const QWidget* window);

} // namespace lembrix::platform
