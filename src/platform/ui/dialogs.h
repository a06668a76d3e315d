#pragma once
#include <QString>

namespace lembrix::platform {

// Modal message boxes. Timers keep ticking while one is open.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Plain box: the application title as caption, one OK button, no icon, centred.
    virtual void message(const QString& text) = 0;
    // Error box of a handler: caption "Error", error icon, one OK button.
    virtual void error(const QString& text) = 0;
    // The platform's own box for a failure nobody caught: the application
    // title as caption, stop icon, one OK button.
    virtual void stop(const QString& text) = 0;
};

} // namespace lembrix::platform
