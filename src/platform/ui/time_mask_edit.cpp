/*
 * Edits a time by overwriting fixed positions in a five-character buffer, text_, and treats the
 * line edit as a picture of it. Digits, blanking, paste and Escape change text_ first and then go
 * through show(), which draws it and places the cursor. Entering the field saves text_ for Escape.
 * A Tab or click away runs validateEdit(): its exception brings the focus back, and without one
 * alignHour() and onExit follow.
 */
#include "platform/ui/time_mask_edit.h"

#include "platform/ui/key_list.h"

#include "platform/errors.h"
#include "platform/sys/beeper.h"
#include "platform/sys/formats.h"
#include "platform/ui/application.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

namespace lembrix::platform {

namespace {
// isSlot() in the header writes both numbers out again, so they must change together.
constexpr int kLength = 5;
constexpr int kSeparator = 2;
} // namespace

// The application, the beeper and the formats are held by reference and must outlive the field.
// The separator is copied here, so a later change to the formats does not reach the mask.
TimeMaskEdit::TimeMaskEdit(Application& app, Beeper& beeper, const FormatSettings& formats,
                           QWidget* parent)
    : QLineEdit(parent), app_(app), beeper_(beeper), formats_(formats),
      separator_(formats.timeSeparator) {
    setMaxLength(kLength);
    // The menu's Paste and a drop would insert straight into the line edit and leave text_ behind.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setMaskedText(QString());
    describeKeys(this, {QKeySequence(Qt::Key_Escape)},
                 "Desfaz o que foi digitado no campo de hora");
}

void TimeMaskEdit::setMaskedText(const QString& text) {
    // Digits are taken by index, not in sequence, so a one-digit hour needs its leading blank: "
    // 9:05" fills positions 1, 3 and 4, while "9:05" ends as "9 :5 ".
    QString t(kLength, ' ');
    t[kSeparator] = separator_;
    for (int i = 0; i < kLength && i < text.size(); ++i)
        if (isSlot(i) && text[i].isDigit() && text[i].unicode() < 128)
            t[i] = text[i];
    text_ = t;
    show(0);
}

bool TimeMaskEdit::isBlank() const {
    for (int i = 0; i < kLength; ++i)
        if (isSlot(i) && text_[i] != ' ')
            return false;
    return true;
}

bool TimeMaskEdit::isComplete() const {
    // Either hour position will do: "9 :05" and " 9:05" are both complete, "14:5 " is not.
    return (text_[0] != ' ' || text_[1] != ' ') && text_[3] != ' ' && text_[4] != ' ';
}

QTime TimeMaskEdit::time() const {
    // strToTime reads blanks around the text, so an incomplete text must fail here.
    if (!isComplete())
        throw ConversionError(QStringLiteral("'%1' is not a valid time").arg(text_));
    // A copy, so that "9 :05" can be parsed as " 9:05" while text_ keeps the digit where it was
    // typed.
    QString t = text_;
    // One hour digit typed into the optional position stands for that hour.
    if (t[1] == ' ')
        t = QString(' ') + t[0] + t.mid(kSeparator);
    return strToTime(t, formats_);
}

// Changes the buffer alone; callers follow it with show().
void TimeMaskEdit::alignHour() {
    if (text_[0] != ' ' && text_[1] == ' ') {
        text_[1] = text_[0];
        text_[0] = ' ';
    }
}

void TimeMaskEdit::validateEdit() {
    alignHour();
    show(cursorPosition());
    if (isBlank() || isComplete())
        return;
    beeper_.beep();
    throw Error(QStringLiteral("Invalid input value. Use escape key to abandon changes"));
}

void TimeMaskEdit::show(int cursor) {
    // The underscores go into this copy, so text_ keeps blanks and the tests for ' ' hold with or
    // without the focus.
    QString shown = text_;
    if (hasFocus())
        for (int i = 0; i < kLength; ++i)
            if (isSlot(i) && shown[i] == ' ')
                shown[i] = '_';
    // setText() moves the cursor to the end, so the position has to be set after it.
    if (shown != QLineEdit::text())
        QLineEdit::setText(shown);
    setCursorPosition(cursor);
}

void TimeMaskEdit::typeDigit(QChar digit) {
    // Read before the blanking below, which ends in show() and drops the selection.
    int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    if (hasSelectedText())
        blankSelectionOrAt(pos, false);
    if (pos == kSeparator)
        ++pos;
    if (!isSlot(pos)) {
        beeper_.beep();
        return;
    }
    // Overwrites, with no shifting: 1, 4, 5, 6 typed from position 0 go to 0, 1, 3 and 4. The
    // cursor then stands at 5, which is no slot, so a fifth digit beeps.
    text_[pos] = digit;
    int next = pos + 1;
    if (next == kSeparator)
        ++next;
    show(next);
}

// Positions are blanked, not removed, so the digits after them stay in place. Backspace at 3 steps
// over the separator and blanks 1; Delete at 2 blanks 3.
void TimeMaskEdit::blankSelectionOrAt(int pos, bool backwards) {
    if (hasSelectedText()) {
        const int from = selectionStart();
        const int to = from + int(selectedText().size());
        for (int i = from; i < to; ++i)
            if (isSlot(i))
                text_[i] = ' ';
        show(from);
        return;
    }
    if (backwards) {
        --pos;
        if (pos == kSeparator)
            --pos;
    } else if (pos == kSeparator) {
        ++pos;
    }
    // Backspace at the start gives -1 and Delete at the end gives 5; neither changes anything.
    if (!isSlot(pos))
        return;
    text_[pos] = ' ';
    show(backwards ? pos : pos + 1 == kSeparator ? pos + 2 : pos + 1);
}

void TimeMaskEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    if (event == QKeySequence::Paste) {
        for (QChar c : QApplication::clipboard()->text())
            if (c.isDigit() && c.unicode() < 128)
                typeDigit(c);
        return;
    }
    if (event == QKeySequence::Cut) {
        // Copied first, while the selection still exists.
        copy();
        blankSelectionOrAt(cursorPosition(), false);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        // With everything selected, the next digit blanks the restored text and starts again at
        // position 0.
        setMaskedText(entryText_);
        selectAll();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The focus stays, so onExit is not called, and the event is not passed on to the parent.
        app_.guard([this] { validateEdit(); });
        return;
    case Qt::Key_Backspace:
        blankSelectionOrAt(cursorPosition(), true);
        return;
    case Qt::Key_Delete:
        blankSelectionOrAt(cursorPosition(), false);
        return;
    default:
        break;
    }
    if (typed.size() == 1 && typed[0].isDigit() && typed[0].unicode() < 128) {
        typeDigit(typed[0]);
        return;
    }
    // Ends a one-digit hour: 9, the separator, 0, 5 gives "9 :05", which alignHour() later turns
    // into " 9:05".
    if (typed == QString(separator_)) {
        show(kSeparator + 1);
        return;
    }
    if (typed == " ") {
        blankSelectionOrAt(cursorPosition(), false);
        return;
    }
    // Swallowed here, or the line edit would insert the character itself.
    if (!typed.isEmpty() && typed[0].isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
        beeper_.beep();
        return;
    }
    // Cursor movement, selection and copy stay with the line edit.
    QLineEdit::keyPressEvent(event);
}

void TimeMaskEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    show(0);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        selectAll();
    // The text on entry is the one the user's own move into the field found;
    // the window coming back (a message box closed) or a refused exit that
    // takes the focus back is no entry.
    if (refocusing_ || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason)
        return;
    entryText_ = text_;
    if (onEnter)
        app_.guard(onEnter);
}

void TimeMaskEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    // Typing into a blank field starts at the first position, wherever the click fell.
    if (isBlank())
        setCursorPosition(0);
}

void TimeMaskEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const auto reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) {
        show(cursorPosition());
        return;
    }
    // Only the user's own moves (Tab, a click elsewhere) are checked; a panel
    // disabled under the edit lets the focus go.
    const bool userMove = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                          reason == Qt::MouseFocusReason;
    // The guard keeps the exception from this function, so the refusal is carried out in a flag.
    bool accepted = true;
    if (userMove && isEnabled()) {
        app_.guard([&] {
            try {
                validateEdit();
            } catch (...) {
                accepted = false;
                // setFocus() runs focusInEvent() before it returns; the flag makes that call keep
                // entryText_ and skip onEnter. The rethrow then hands the error to the guard with
                // the focus already back.
                refocusing_ = true;
                setFocus(reason);
                refocusing_ = false;
                throw;
            }
        });
    }
    if (!accepted)
        return;
    // Needed for exits that skipped the check, such as a disabled field; show() then redraws
    // without underscores.
    alignHour();
    show(0);
    if (onExit)
        app_.guard(onExit);
}

} // namespace lembrix::platform
