#include "platform/ui/events.h"

#include "platform/ui/application.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace lembrix::platform {

namespace {

class EventHook : public QObject {
public:
    EventHook(Application& app, QWidget* widget, QEvent::Type type, std::function<void()> handler)
        : QObject(widget), app_(app), widget_(widget), type_(type), handler_(std::move(handler)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == type_ && isOwn(event))
            app_.guard(handler_);
        return false;
    }

private:
    // A mouse event that a child ignored is passed up to its parent; that one
    // belongs to the child, unless the child is disabled and so takes no clicks.
    // A drop-down or a switch of window moves no focus in the program's terms.
    bool isOwn(QEvent* event) const {
        if (auto* mouse = dynamic_cast<QMouseEvent*>(event)) {
            const QWidget* hit = widget_->childAt(mouse->position().toPoint());
            return hit == nullptr || !hit->isVisible() || !hit->isEnabled();
        }
        if (auto* focus = dynamic_cast<QFocusEvent*>(event))
            return focus->reason() != Qt::PopupFocusReason &&
                   focus->reason() != Qt::ActiveWindowFocusReason;
        return true;
    }

    Application& app_;
    QWidget* widget_;
    QEvent::Type type_;
    std::function<void()> handler_;
};

} // namespace

void onEvent(Application& app, QWidget* widget, QEvent::Type type, std::function<void()> handler) {
    new EventHook(app, widget, type, std::move(handler));
}

void onMouseMove(Application& app, QWidget* widget, std::function<void()> handler) {
    widget->setMouseTracking(true);
    onEvent(app, widget, QEvent::MouseMove, std::move(handler));
}

void onClick(Application& app, QWidget* widget, std::function<void()> handler) {
    onEvent(app, widget, QEvent::MouseButtonRelease, std::move(handler));
}

void onFocusIn(Application& app, QWidget* widget, std::function<void()> handler) {
    onEvent(app, widget, QEvent::FocusIn, std::move(handler));
}

void onFocusOut(Application& app, QWidget* widget, std::function<void()> handler) {
    onEvent(app, widget, QEvent::FocusOut, std::move(handler));
}

} // namespace lembrix::platform
