/*
 * Gives Qt the program's own accessible interfaces, chosen by properties left on each widget. The
 * public functions write those properties and install the factory; when an assistive technology
 * later asks about an object, the factory reads them and builds the matching interface, or returns
 * null so that Qt uses its own. A listed pop-up is tied in from both sides: the application counts
 * it as a child, and its interface names the application as its parent. Keeping keys is separate
 * work, done by an event filter on the field.
 */
#include "platform/ui/accessibility.h"

#include "platform/ui/month_calendar.h"
#include "platform/ui/month_calendar_accessible.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <algorithm>

namespace lembrix::platform {

namespace {

constexpr const char* kRoleProperty = "lembrixAccessibleRole";
constexpr const char* kListedPopupProperty = "lembrixListedPopup";

// The application, with the shown pop-ups that asked to be listed after its windows.
class ProgramApplication : public QAccessibleApplication {
public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + int(listedPopups().size());
    }
    QAccessibleInterface* child(int index) const override {
        // Qt's own children keep their indexes and the pop-ups follow. With two windows and one
        // listed pop-up, index 2 gives the pop-up and index 3 gives null.
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QWidget*> popups = listedPopups();
        return index - windows < popups.size()
                   ? QAccessible::queryAccessibleInterface(popups[index - windows])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int index = QAccessibleApplication::indexOfChild(child);
        if (index >= 0 || child == nullptr)
            return index;
        // This must agree with child(): with two windows, the first listed pop-up gets 2. A pop-up
        // that is hidden or not marked gives -1.
        const int popup = int(listedPopups().indexOf(child->object()));
        return popup < 0 ? -1 : QAccessibleApplication::childCount() + popup;
    }

private:
    // Built afresh on each call, so a pop-up that is hidden or destroyed drops out without any
    // bookkeeping. An index holds only while the set of shown pop-ups stays the same.
    static QList<QWidget*> listedPopups() {
        QList<QWidget*> popups;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->property(kListedPopupProperty).toBool())
                popups.append(w);
        return popups;
    }
};

// A window whose description is what its visible labels say.
class LabelledWindow : public QAccessibleWidget {
public:
    LabelledWindow(QWidget* window, QAccessible::Role role) : QAccessibleWidget(window, role) {}

    // A listed pop-up belongs to the application, as every window does.
    QAccessibleInterface* parent() const override {
        if (widget()->property(kListedPopupProperty).toBool())
            return QAccessible::queryAccessibleInterface(qApp);
        return QAccessibleWidget::parent();
    }

    QString text(QAccessible::Text t) const override {
        // A description set on the widget itself wins over the labels.
        if (t != QAccessible::Description || !widget()->accessibleDescription().isEmpty())
            return QAccessibleWidget::text(t);
        QWidget* window = widget();
        QList<QLabel*> labels;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisibleTo(window) && !label->text().isEmpty())
                labels.append(label);
        // Reading order: top to bottom, then left to right.
        std::stable_sort(labels.begin(), labels.end(), [window](QLabel* a, QLabel* b) {
            // Labels may sit in different nested parents, so their positions compare only in
            // window coordinates. Labels at (10,40), (80,10) and (10,10) are read as (10,10),
            // (80,10), (10,40).
            const QPoint pa = a->mapTo(window, QPoint()), pb = b->mapTo(window, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList texts;
        for (QLabel* label : labels)
            texts.append(label->text());
        return texts.join(' ');
    }
};

// The class name is ignored, since the answer depends on the object alone. The application is
// tested first because it is no widget and would be turned away by the next check.
QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    if (object != nullptr && object == qApp)
        return new ProgramApplication;
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* calendar = dynamic_cast<MonthCalendar*>(widget))
        return new MonthCalendarAccessible(calendar);
    const QVariant role = widget->property(kRoleProperty);
    if (role.isValid())
        return new LabelledWindow(widget, QAccessible::Role(role.toInt()));
    return nullptr;
}

// Accepting a ShortcutOverride makes Qt deliver the key to the field as an ordinary key press
// instead of firing the shortcut. The filter still returns false, so the field sees the event too.
class KeyKeeper : public QObject {
public:
    KeyKeeper(QWidget* field, QList<QKeySequence> keys) : QObject(field), keys_(std::move(keys)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            // A key of the keypad counts as the same key, as it does for shortcuts.
            const auto* key = static_cast<QKeyEvent*>(event);
            const QKeySequence pressed(
                QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
            if (keys_.contains(pressed))
                event->accept();
        }
        return false;
    }

private:
    QList<QKeySequence> keys_;
};

// Qt caches an object's interface once it is built, so the role has to be set before anything asks
// for the window's interface.
void setRole(QWidget* window, QAccessible::Role role) {
    installAccessibility();
    window->setProperty(kRoleProperty, int(role));
}

} // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

void exposeAsAlert(QWidget* window) {
    setRole(window, QAccessible::AlertMessage);
}

void describeByLabels(QWidget* dialog) {
    setRole(dialog, QAccessible::Dialog);
}

void listPopupAsWindow(QWidget* popup, const QString& name) {
    installAccessibility();
    popup->setProperty(kListedPopupProperty, true);
    popup->setAccessibleName(name);
    // The role is needed besides the mark: without it the factory would leave the pop-up to Qt,
    // and its parent would not be given as the application.
    setRole(popup, QAccessible::Window);
}

// The field owns the filter. A further call adds another one, so its keys join the earlier ones
// rather than replace them.
void keepKeys(QWidget* field, std::initializer_list<QKeySequence> keys) {
    field->installEventFilter(new KeyKeeper(field, QList<QKeySequence>(keys)));
}

} // namespace lembrix::platform
