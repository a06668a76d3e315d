#include "platform/ui/drop_down_keys.h"

#include "platform/ui/key_list.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace lembrix::platform {

namespace {

bool opensDropDown(const QKeyEvent* key) {
    // Down on the numeric pad carries KeypadModifier, so it is masked out; any other extra
    // modifier, as in Ctrl+F4, fails the exact match.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
           (key->key() == Qt::Key_Down && mods == Qt::AltModifier);
}

// The drop-down moves the field's date with its own selection as it goes:
// Escape closes it on the date it was opened on.
class EscapeKeepsTheDate : public QObject {
public:
    EscapeKeepsTheDate(QDateTimeEdit* field, QWidget* dropDown) : QObject(field), field_(field) {
        dropDown->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            opened_ = field_->date();
        else if (event->type() == QEvent::KeyPress &&
                 static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && opened_.isValid())
            field_->setDate(opened_);
        return false;
    }

private:
    QDateTimeEdit* field_;
    QDate opened_;
};

class DropDownKeys : public QObject {
public:
    explicit DropDownKeys(QDateTimeEdit* field) : QObject(field), field_(field) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Only presses look at the field: other events also come while it is
        // being destroyed, when it is a QDateTimeEdit no longer.
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress &&
            type != QEvent::ShortcutOverride)
            return false;
        // The drop-down is made at the first press that could open it.
        if (!watching_ && type != QEvent::ShortcutOverride && field_->calendarPopup()) {
            watching_ = true;
            new EscapeKeepsTheDate(field_, field_->calendarWidget()->window());
        }
        if (type == QEvent::MouseButtonPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!opensDropDown(key))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // the field's, not a shortcut of the window
            return true;
        }
        openDropDown(field_);
        return true; // the key changes no day
    }

private:
    QDateTimeEdit* field_;
    bool watching_ = false;
};

} // namespace

void openDropDown(QDateTimeEdit* field) {
    if (!field->calendarPopup() || !field->isEnabled())
        return;
    // The field draws itself as a combo box while it has a drop-down; its
    // arrow is where the style puts a combo box's arrow.
    QStyleOptionComboBox option;
    option.initFrom(field);
    option.editable = true;
    option.frame = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = field->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxArrow, field);
    const QPointF at = arrow.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, field->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    // Opened from the keyboard, the keyboard goes with it: the arrows move the
    // day, Return takes it, Escape closes it.
    QCalendarWidget* dropDown = field->calendarWidget();
    if (dropDown != nullptr && dropDown->window()->isVisible())
        dropDown->setFocus(Qt::PopupFocusReason);
}

void openDropDownWithKeys(QDateTimeEdit* field) {
    // The field is the filter's parent and deletes it, so field_ needs no null check.
    field->installEventFilter(new DropDownKeys(field));
    describeKeys(field, {QKeySequence(Qt::Key_F4), QKeySequence(Qt::ALT | Qt::Key_Down)},
                 "Abre o calendário do campo de data");
}

} // namespace lembrix::platform
