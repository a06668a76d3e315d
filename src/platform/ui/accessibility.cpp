#include "platform/ui/accessibility.h"

#include "platform/ui/month_calendar.h"
#include "platform/ui/month_calendar_accessible.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <algorithm>

namespace lembrix::platform {

namespace {

constexpr const char* kRoleProperty = "lembrixAccessibleRole";

// A window whose description is what its visible labels say.
class LabelledWindow : public QAccessibleWidget {
public:
    LabelledWindow(QWidget* window, QAccessible::Role role) : QAccessibleWidget(window, role) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Description || !widget()->accessibleDescription().isEmpty())
            return QAccessibleWidget::text(t);
        QWidget* window = widget();
        QList<QLabel*> labels;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisibleTo(window) && !label->text().isEmpty())
                labels.append(label);
        // Reading order: top to bottom, then left to right.
        std::stable_sort(labels.begin(), labels.end(), [window](QLabel* a, QLabel* b) {
            const QPoint pa = a->mapTo(window, QPoint()), pb = b->mapTo(window, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList texts;
        for (QLabel* label : labels)
            texts.append(label->text());
        return texts.join(' ');
    }
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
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

void keepKeys(QWidget* field, std::initializer_list<QKeySequence> keys) {
    field->installEventFilter(new KeyKeeper(field, QList<QKeySequence>(keys)));
}

} // namespace lembrix::platform
