#include "platform/ui/hints.h"

#include <QAction>
#include <QVariant>
#include <QWidget>

namespace lembrix::platform {

namespace {
constexpr const char* kHintProperty = "lembrixHint";
}

QString shortHint(const QString& hint) {
    const qsizetype bar = hint.indexOf('|');
    return bar < 0 ? hint : hint.left(bar);
}

QString longHint(const QString& hint) {
    const qsizetype bar = hint.indexOf('|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void setHint(QWidget* control, const QString& hint, bool showToolTip) {
    control->setProperty(kHintProperty, hint);
    if (showToolTip)
        control->setToolTip(shortHint(hint));
}

void setHint(QAction* item, const QString& hint) {
    item->setProperty(kHintProperty, hint);
}

QString hintOf(const QWidget* control) {
    for (const QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        const QVariant hint = w->property(kHintProperty);
        if (hint.isValid() && !hint.toString().isEmpty())
            return hint.toString();
        if (w->isWindow())
            break;
    }
    return {};
}

QString hintOf(const QAction* item) {
    return item->property(kHintProperty).toString();
}

} // namespace lembrix::platform
