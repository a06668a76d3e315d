#include "platform/ui/message_boxes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace lembrix::platform {

MessageBoxes::MessageBoxes(QString applicationTitle)
    : title_(std::move(applicationTitle)), font_(QApplication::font()) {}

void MessageBoxes::show(int icon, const QString& caption, const QString& text) const {
    QMessageBox box(QMessageBox::Icon(icon), caption, text, QMessageBox::Ok);
    box.setObjectName("MessageBox");
    box.setFont(font_);
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
}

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
