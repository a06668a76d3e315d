#pragma once
#include <QString>

namespace lembrix::platform {

// Modal message boxes. Timers keep ticking while one is open.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Plain box: the application title as caption, one OK button, no icon, centred.
    virtual void message(const QString& text) = 0;
    // The same plain box for news the person did not ask for (a tick found
    // it): it comes up without taking the keyboard from whatever window has
    // it and does not wait; it goes when answered. A second replaces the first.
    virtual void notice(const QString& text) = 0;
    // Error box of a handler: caption "Error", error icon, one OK button.
    virtual void error(const QString& text) = 0;
    // The platform's own box for a failure nobody caught: the application
    // title as caption, stop icon, one OK button.
    virtual void stop(const QString& text) = 0;
};

} // namespace lembrix::platform
