#include "platform/ui/message_boxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace lembrix::platform {

namespace {

void show(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.setObjectName("MessageBox");
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
}

} // namespace

void MessageBoxes::message(const QString& text) {
    show(QMessageBox::NoIcon, title_, text);
}

void MessageBoxes::error(const QString& text) {
    show(QMessageBox::Critical, "Error", text);
}

void MessageBoxes::stop(const QString& text) {
    show(QMessageBox::Critical, title_, text);
}

} // namespace lembrix::platform
