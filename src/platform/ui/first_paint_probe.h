#pragma once
// For the start-up benchmark: watching a window, prints the wall-clock moment
// of its first paint as "first-paint-ms N" and quits. Header only, so that the
// bare window the program is measured against prints and quits the same way.
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QTimer>
#include <cstdio>

namespace lembrix::platform {

class FirstPaintProbe : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            std::printf("first-paint-ms %lld\n", QDateTime::currentMSecsSinceEpoch());
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done_ = false;
};

} // namespace lembrix::platform
