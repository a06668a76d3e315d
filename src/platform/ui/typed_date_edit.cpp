#include "platform/ui/typed_date_edit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <utility>

namespace lembrix::platform {

namespace {
// Keys after which what was typed is no longer the text as written. Others
// (a modifier, a shortcut such as Ctrl+S, Tab) leave it as it stands.
bool movesOrErases(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        return false;
    }
}
} // namespace

TypedDateEdit::TypedDateEdit(QWidget* parent) : QDateEdit(parent) {
    // A date chosen any other way (the drop-down, the program) is the date.
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!typing_) {
            typedDay_ = 0;
            typed_.clear();
            fresh_ = true;
        }
    });
}

QString TypedDateEdit::wholeDateTyped() const {
    if (!linear_)
        return {};
    QString written;
    for (const QChar c : typed_)
        if (c.isDigit() || c == '/')
            written += c; // what the field itself ignores is left out
    const QStringList parts = written.split('/');
    if (parts.size() != 3 || parts.contains(QString()))
        return {}; // not a whole date: the field's own reading stands
    return written;
}

QDate TypedDateEdit::dateOf(const QString& written) {
    const QStringList parts = written.split('/');
    return QDate(parts[2].toInt(), parts[1].toInt(), parts[0].toInt());
}

QString TypedDateEdit::typedTextRefused() const {
    const QString written = wholeDateTyped();
    if (written.isEmpty())
        return {};
    const QDate meant = dateOf(written);
    return meant.isValid() && meant == date() ? QString() : written;
}

int TypedDateEdit::typedDayMissing() const {
    return typedDay_ > date().daysInMonth() ? typedDay_ : 0;
}

void TypedDateEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text[0].isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool digit = printable && text.size() == 1 && text[0].isDigit();
    const bool intoDay = digit && currentSection() == DaySection;
    const bool dayTaken = std::exchange(dayTaken_, false); // only the very next key
    if (printable) {
        if (fresh_) {
            typed_.clear();
            linear_ = true;
            fresh_ = false;
        }
        typed_ += text;
    } else if (movesOrErases(event->key())) {
        linear_ = false; // moved, stepped or erased: no longer a text as written
    }
    // February takes a "3" as a whole day and moves on to the month; the "0"
    // typed next is still the day's, as in every month that has a 30th.
    if (digit && dayTaken && typedDay_ * 10 + text[0].digitValue() <= 31) {
        typedDay_ = typedDay_ * 10 + text[0].digitValue();
        advanced_ = true; // the separator typed after it moves nowhere
        event->accept();
        return;
    }
    if (intoDay)
        typedDay_ = (dayDigits_ && typedDay_ < 10 ? typedDay_ * 10 : 0) + text[0].digitValue();
    else if (!digit && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                        event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown))
        typedDay_ = 0; // a day stepped to is the day chosen
    // The field moves on by itself once a section is whole; the separator
    // typed after it, as a date is written, must not skip the next section.
    if (text == QLatin1String("/") && advanced_) {
        advanced_ = false;
        event->accept();
        return;
    }
    const Section before = currentSection();
    typing_ = true;
    QDateEdit::keyPressEvent(event);
    typing_ = false;
    advanced_ = digit && currentSection() != before;
    dayDigits_ = intoDay && currentSection() == DaySection;
    dayTaken_ = intoDay && advanced_ && typedDay_ < 10;
}

void TypedDateEdit::focusInEvent(QFocusEvent* event) {
    QDateEdit::focusInEvent(event);
    fresh_ = true; // what was typed stands until the person types again
    dayTaken_ = false;
}

void TypedDateEdit::mousePressEvent(QMouseEvent* event) {
    if (!fresh_)
        linear_ = false; // a click puts the cursor elsewhere in what is typed
    QDateEdit::mousePressEvent(event);
}

void TypedDateEdit::focusOutEvent(QFocusEvent* event) {
    typing_ = true; // the field's own tidying as it is left is no date chosen
    QDateEdit::focusOutEvent(event);
    typing_ = false;
    keepTypedDay();
}

bool TypedDateEdit::event(QEvent* event) {
    // Tab leaves the field, where QDateEdit would walk its own sections
    // first; a separator typed still moves on to the next section.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            const bool forward =
                key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            // NOLINTNEXTLINE(bugprone-parent-virtual-call)
            QWidget::focusNextPrevChild(forward);
            event->accept();
            return true;
        }
    }
    return QDateEdit::event(event);
}

QDate TypedDateEdit::typedDate() {
    keepTypedDay();
    // A whole date typed from another part of the field (the year, where
    // Shift+Tab comes back in) went into other parts than meant: it is the
    // date typed all the same.
    const QString written = wholeDateTyped();
    const QDate meant = written.isEmpty() ? QDate() : dateOf(written);
    if (meant.isValid() && meant != date()) {
        typedDay_ = 0;
        typing_ = true;
        setDate(meant);
        typing_ = false;
    }
    return typedDayMissing() || !typedTextRefused().isEmpty() ? QDate() : date();
}

void TypedDateEdit::keepTypedDay() {
    const QDate shown = date();
    if (typedDay_ < 1 || typedDay_ == shown.day() || typedDay_ > shown.daysInMonth())
        return;
    typing_ = true;
    setDate(QDate(shown.year(), shown.month(), typedDay_));
    typing_ = false;
}

} // namespace lembrix::platform
