// The yardstick for start-up: a bare Qt window of the main window's size with
// two line edits. Prints the wall-clock moment of its first paint, as the
// program's own probe does, and quits.
#include "platform/ui/first_paint.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("bare");
    window.setFixedSize(603, 334);
    auto* first = new QLineEdit(&window);
    first->setGeometry(8, 8, 200, 21);
    auto* second = new QLineEdit(&window);
    second->setGeometry(8, 40, 200, 21);
    lembrix::platform::FirstPaintProbe probe(&window);
    window.show();
    return QApplication::exec();
}
