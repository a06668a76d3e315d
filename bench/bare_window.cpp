// The yardstick for start-up: a bare Qt window of the main window's size with
// two line edits. Prints the wall-clock moment of its first paint, as the
// program's own probe does, and quits.
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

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

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("bare");
    window.setFixedSize(603, 334);
    auto* first = new QLineEdit(&window);
    first->setGeometry(8, 8, 200, 21);
    auto* second = new QLineEdit(&window);
    second->setGeometry(8, 40, 200, 21);
    FirstPaintProbe probe;
    window.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}
