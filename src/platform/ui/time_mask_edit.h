#pragma once
// A masked edit for a time of day: an optional and a required hour digit, the
// time separator, two required minute digits. Its text keeps every position:
// "14:56", " 9:05", and "  :  " when empty. Empty positions show as
// underscores while the edit has the focus. Leaving it (Tab or a click on
// another control) or pressing Enter with a time only partly typed is
// refused: a beep, the focus stays, and a validation error goes to the
// application's error hook. Escape restores the text it had on entry.
#include <QLineEdit>
#include <QTime>
#include <functional>

namespace lembrix::platform {

class Application;
class Beeper;
struct FormatSettings;

class TimeMaskEdit : public QLineEdit {
public:
    TimeMaskEdit(Application& app, Beeper& beeper, const FormatSettings& formats,
                 QWidget* parent = nullptr);

    // The text with blanks in the empty positions, five characters long.
    QString maskedText() const { return text_; }
    // Places the digits of a text into the positions, the separator skipped;
    // anything that is not a digit leaves its position empty.
    void setMaskedText(const QString& text);
    void clearTime() { setMaskedText(QString()); }

    bool isBlank() const;    // no digit at all
    bool isComplete() const; // every required position holds a digit
    // The time typed; ConversionError when the text is not a complete time.
    QTime time() const;
    // The check run on leaving: a blank or complete text passes; otherwise a beep
    // and a validation error.
    void validateEdit();

    // Focus entered, and focus left with the text accepted.
    std::function<void()> onEnter;
    std::function<void()> onExit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    static bool isSlot(int pos) { return pos >= 0 && pos < 5 && pos != 2; }
    void show(int cursor);
    void typeDigit(QChar digit);
    void blankSelectionOrAt(int pos, bool backwards);
    // A single hour digit goes to the required position, the optional one blank.
    void alignHour();

    Application& app_;
    Beeper& beeper_;
    const FormatSettings& formats_;
    bool refocusing_ = false;
    QChar separator_;
    QString text_;
    QString entryText_;
};

} // namespace lembrix::platform
