/*
 * Keeps each control's hint, tool-tip flag and menu key as dynamic properties on the control
 * itself, so no table has to follow its lifetime. The setters for widgets store what they are
 * given and then call applyHint, which rebuilds the tool tip and accessible texts from everything
 * stored so far. Hint, shortcut and menu key can therefore be set in any order. hintOf and menuKey
 * read the same properties back.
 */
#include "platform/ui/hints.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QVariant>
#include <QWidget>

namespace lembrix::platform {

namespace {
constexpr const char* kHintProperty = "lembrixHint";
constexpr const char* kToolTipProperty = "lembrixHintToolTip";
constexpr const char* kMenuKeyProperty = "lembrixMenuKey";

// "Esconder (Ctrl+H; opções: Ctrl+Shift+H)": the button's keys after its tool tip.
QString withKeys(const QString& tip, const QAbstractButton* button, bool hasKey) {
    QStringList keys;
    if (hasKey)
        keys << button->shortcut().toString(QKeySequence::NativeText);
    // A button never given a menu key yields an empty sequence here, so no entry is added.
    const auto menu = button->property(kMenuKeyProperty).value<QKeySequence>();
    if (!menu.isEmpty())
        keys << "opções: " + menu.toString(QKeySequence::NativeText);
    return keys.isEmpty() ? tip : tip.trimmed() + " (" + keys.join("; ") + ")";
}

// The tool tip, and what a screen reader reads, from the control's hint.
void applyHint(QWidget* control) {
    // Reads only the control's current state, so it can run again after any change.
    const QString hint = control->property(kHintProperty).toString();
    const QString tip = shortHint(hint);
    auto* button = qobject_cast<QAbstractButton*>(control);
    // A key of its own; a mnemonic of the caption is shown by the caption.
    const bool hasKey = button != nullptr && !button->shortcut().isEmpty() &&
                        button->shortcut() != QKeySequence::mnemonic(button->text());
    // A blank short part is set as it stands, so keys alone never make a tool tip.
    if (control->property(kToolTipProperty).toBool())
        control->setToolTip(
            button != nullptr && !tip.trimmed().isEmpty() ? withKeys(tip, button, hasKey) : tip);
    const QString name = tip.trimmed();
    if (button != nullptr && button->text().isEmpty() && !name.isEmpty())
        control->setAccessibleName(name);
    const QString description = longHint(hint).trimmed();
    // A hint without a bar is its own long part; without this test a screen reader would get the
    // same words twice.
    if (!description.isEmpty() && description != name)
        control->setAccessibleDescription(description);
}

// Turns each press of a button's key into one click, made at once.
class ClickEveryPress : public QObject {
public:
    explicit ClickEveryPress(QAbstractButton* button) : QObject(button), button_(button) {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Shortcut)
            return false;
        button_->click(); // a key held down repeats: each repeat is a press
        // Consuming the event keeps the button's own shortcut handling from clicking a second
        // time.
        return true;
    }

private:
    QAbstractButton* button_;
};
} // namespace

QString shortHint(const QString& hint) {
    const qsizetype bar = hint.indexOf('|');
    return bar < 0 ? hint : hint.left(bar);
}

QString longHint(const QString& hint) {
    // Only the first bar splits: "A|B|C" gives "A" as the short part and "B|C" here.
    const qsizetype bar = hint.indexOf('|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void setHint(QWidget* control, const QString& hint, bool showToolTip) {
    control->setProperty(kHintProperty, hint);
    // The flag is only ever raised: a later call without showToolTip keeps the tool tip and
    // updates it.
    if (showToolTip)
        control->setProperty(kToolTipProperty, true);
    applyHint(control);
}

void setHint(QAction* item, const QString& hint) {
    // Stored only, for hintOf to read; an action gets no tool tip from it.
    item->setProperty(kHintProperty, hint);
}

QString hintOf(const QWidget* control) {
    for (const QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        const QVariant hint = w->property(kHintProperty);
        if (hint.isValid() && !hint.toString().isEmpty())
            return hint.toString();
        // The window's own hint has been tried by now; stopping here keeps a dialog from answering
        // with the hint of its parent window.
        if (w->isWindow())
            break;
    }
    return {};
}

QString hintOf(const QAction* item) {
    return item->property(kHintProperty).toString();
}

void setShortcut(QAbstractButton* button, const QKeySequence& key) {
    button->setShortcut(key);
    applyHint(button);
}

void setSteppingShortcut(QAbstractButton* button, const QKeySequence& key) {
    setShortcut(button, key);
    new ClickEveryPress(button);
}

void setMenuKey(QAbstractButton* button, const QKeySequence& key) {
    // Records the key for the tool tip and menuKey(); this binds no shortcut.
    button->setProperty(kMenuKeyProperty, QVariant::fromValue(key));
    applyHint(button);
}

QKeySequence menuKey(const QAbstractButton* button) {
    return button->property(kMenuKeyProperty).value<QKeySequence>();
}

} // namespace lembrix::platform
