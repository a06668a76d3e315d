#include "platform/ui/message_boxes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace lembrix::platform {

MessageBoxes::MessageBoxes(QString applicationTitle)
    : title_(std::move(applicationTitle)), font_(QApplication::font()) {}

namespace {
// A box opened while a window that stays on top is on screen (the reminder)
// would open behind it, out of sight, and hold the program: it stays on top
// as well, and comes up over it.
void keepAboveStayOnTop(QMessageBox& box) {
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        if (window != &box && window->isVisible() &&
            window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
            return;
        }
    }
}

void centre(QMessageBox& box) {
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
}
} // namespace

void MessageBoxes::show(int icon, const QString& caption, const QString& text) const {
    QMessageBox box(QMessageBox::Icon(icon), caption, text, QMessageBox::Ok);
    box.setObjectName("MessageBox");
    box.setFont(font_);
    keepAboveStayOnTop(box);
    centre(box);
    box.exec();
}

void MessageBoxes::notice(const QString& text) {
    if (notice_ == nullptr) {
        notice_ = new QMessageBox(QMessageBox::NoIcon, title_, text, QMessageBox::Ok);
        notice_->setObjectName("MessageBox");
        notice_->setFont(font_);
        notice_->setWindowModality(Qt::NonModal);
        // Keys typed into another window must not answer it unread: it takes
        // the keyboard only once the person turns to it.
        notice_->setAttribute(Qt::WA_ShowWithoutActivating);
        notice_->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        notice_->setText(text);
    }
    centre(*notice_);
    notice_->show();
    notice_->raise();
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
