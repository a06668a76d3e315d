#pragma once
// A date field that holds to the day the person typed. Typed into the day
// section, a day the month shown lacks (31 while November shows) is cut to
// the month's last day by the field itself, and the month or year typed next
// would keep the cut day: the day typed is kept aside, and comes back as soon
// as the month shown has it. Until then the field shows a date the person did
// not type, and typedDayMissing() says so; so is the second digit of a day
// the month shown lacks (the 0 of 30 while February shows), which the field
// would take for the month's. A whole date typed as
// day/month/year that the field could not take as it stands (99/99/0000,
// which the field reads as 09/09/9900) is refused the same way.
// Tab and Shift+Tab leave the field, as they leave every other field; its
// day, month and year are reached with Left/Right and by typing the separator.
#include <QDateEdit>

namespace lembrix::platform {

class TypedDateEdit : public QDateEdit {
public:
    explicit TypedDateEdit(QWidget* parent = nullptr);

    // The day typed last, when the month and year shown lack it; 0 otherwise.
    int typedDayMissing() const;

    // What was typed as day/month/year when it is not the date shown (no
    // such date, or one the field read otherwise); empty otherwise.
    QString typedTextRefused() const;

    // The date typed, shown as typed from now on; invalid while the month
    // and year shown lack the day typed, or the text typed is refused.
    QDate typedDate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void keepTypedDay();
    // What was typed as day/month/year, digits and separators only, when it
    // is a whole date (three parts); empty otherwise.
    QString wholeDateTyped() const;
    static QDate dateOf(const QString& written);

    int typedDay_ = 0;       // digits typed into the day section, as a number
    bool typing_ = false;    // inside a key press of the person's
    bool dayDigits_ = false; // the last key was a digit into the day section
    bool advanced_ = false;  // the last key completed a section
    bool dayTaken_ = false;  // ...the day's, with one digit the month's days allow
    QString typed_;          // what was typed, in order, since it began
    bool linear_ = true;     // typed_ is the text as written: no key moved back
    bool fresh_ = true;      // the next character typed begins a new typed_
};

} // namespace lembrix::platform
