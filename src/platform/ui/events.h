#pragma once
// Binds plain handlers to widget events, each run through the application's guard.
#include <QEvent>
#include <functional>

class QWidget;

namespace lembrix::platform {

class Application;

// Runs the handler for events of the given type delivered to the widget. For
// mouse moves and clicks only those over the widget itself count, not ones
// passed up from a child.
void onEvent(Application& app, QWidget* widget, QEvent::Type type, std::function<void()> handler);
void onMouseMove(Application& app, QWidget* widget, std::function<void()> handler);
void onClick(Application& app, QWidget* widget, std::function<void()> handler);
void onFocusIn(Application& app, QWidget* widget, std::function<void()> handler);
void onFocusOut(Application& app, QWidget* widget, std::function<void()> handler);

} // namespace lembrix::platform
