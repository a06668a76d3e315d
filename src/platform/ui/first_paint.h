#pragma once
// A window's first paint: a watch that acts on it once, and the probe of the
// start-up benchmark built on it. Header only, so that the bare window the
// program is measured against prints and quits the same way.
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <utility>

namespace lembrix::platform {

// Calls `then` once, when the window is first painted (before it is drawn).
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QObject* window, std::function<void()> then) : then_(std::move(then)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_)
            std::exchange(then_, nullptr)();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> then_;
};

// For the start-up benchmark: prints the wall-clock moment of the window's
// first paint as "first-paint-ms N" and quits.
class FirstPaintProbe : public FirstPaintWatch {
public:
    explicit FirstPaintProbe(QObject* window)
        : FirstPaintWatch(window, [] {
              std::printf("first-paint-ms %lld\n", QDateTime::currentMSecsSinceEpoch());
              std::fflush(stdout);
              QTimer::singleShot(0, qApp, &QCoreApplication::quit);
          }) {}
};

} // namespace lembrix::platform
