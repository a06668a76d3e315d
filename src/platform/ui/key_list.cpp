/*
 * Collects a window's keys from two sources: the shortcuts its buttons hold, and the descriptions
 * that describeKeys leaves as a property on the object that owns the keys. keysOf walks the window
 * and its descendants, and for each one puts the button's keys before the described ones. Nothing
 * is cached, so each call sees the current shortcuts.
 */
#include "platform/ui/key_list.h"

#include "platform/ui/hints.h"

#include <QAbstractButton>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace lembrix::platform {

namespace {
constexpr const char* kKeysProperty = "lembrixKeys";

QString keyText(const QList<QKeySequence>& keys) {
    QStringList texts;
    for (const QKeySequence& key : keys)
        texts << key.toString(QKeySequence::NativeText);
    return texts.join(" ou ");
}

// What a button is called: its caption, else its tool tip's short part.
QString buttonName(const QAbstractButton* button) {
    // Drops the mnemonic marks: "&Novo" becomes "Novo".
    const QString caption = QString(button->text()).remove('&').trimmed();
    return caption.isEmpty() ? shortHint(hintOf(button)).trimmed() : caption;
}

// The window a control or a shortcut belongs to; a dialog's keys are its own.
const QWidget* windowOf(const QObject* owner) {
    // Starts at the owner itself, so a widget counts for its own window; an object such as a
    // shortcut goes by its nearest widget ancestor.
    for (const QObject* o = owner; o != nullptr; o = o->parent())
        if (o->isWidgetType())
            return static_cast<const QWidget*>(o)->window();
    return nullptr;
}

void addDescribed(const QObject* owner, QList<KeyEntry>& entries) {
    const QVariantList described = owner->property(kKeysProperty).toList();
    for (const QVariant& entry : described) {
        const QStringList pair = entry.toStringList();
        entries.append({pair.value(0), pair.value(1)});
    }
}
} // namespace

void describeKeys(QObject* owner, const QList<QKeySequence>& keys, const QString& what) {
    // Read, append and write back: a second call on the same owner adds an entry and replaces
    // none.
    QVariantList described = owner->property(kKeysProperty).toList();
    described.append(QStringList{keyText(keys), what});
    owner->setProperty(kKeysProperty, described);
}

QList<KeyEntry> keysOf(const QWidget* window) {
    QList<KeyEntry> entries;
    QList<const QObject*> owners{window};
    // findChildren also goes down into dialogs parented to this window; windowOf filters out what
    // belongs to them.
    for (const QObject* child : window->findChildren<QObject*>())
        if (windowOf(child) == window)
            owners.append(child);
    for (const QObject* owner : owners) {
        // A shortcut that is just the caption's mnemonic is left out, as it is in the tool tip.
        if (const auto* button = qobject_cast<const QAbstractButton*>(owner);
            button != nullptr && !button->shortcut().isEmpty() &&
            button->shortcut() != QKeySequence::mnemonic(button->text())) {
            entries.append({keyText({button->shortcut()}), buttonName(button)});
            const QKeySequence menu = menuKey(button);
            if (!menu.isEmpty())
                entries.append({keyText({menu}), "Opções de " + buttonName(button)});
        }
        addDescribed(owner, entries);
    }
    return entries;
}

} // namespace lembrix::platform
