#pragma once
// What the program needs of an application object beyond QApplication: the
// title, the hint hook, the error hook with its guard, the busy pointer and
// the restore of a minimised program.
#include "platform/ui/dialogs.h"

#include <QObject>
#include <QString>
#include <exception>
#include <functional>

class QWidget;
class QMenu;

namespace lembrix::platform {

class Application : public QObject {
public:
    explicit Application(Dialogs& dialogs, QObject* parent = nullptr);
    ~Application() override;

    void setTitle(const QString& title) { title_ = title; }
    QString title() const { return title_; }

    // Called with the long part whenever the current hint changes.
    std::function<void(const QString&)> onHint;
    // Receives every failure nobody caught, once installed.
    std::function<void(std::exception_ptr)> onException;

    // Runs a handler bound to a Qt signal or event; nothing escapes it.
    template <class F> void guard(F&& handler) noexcept {
        try {
            handler();
        } catch (...) {
            handleException(std::current_exception());
        }
    }
    // Hands a failure to the error hook, or to the stop box before the hook exists.
    void handleException(const std::exception_ptr& failure) noexcept;
    // The platform's own error box text: the message, with a full stop added
    // when its last character sorts above the full stop.
    static QString stopBoxText(const QString& message);

    QString currentHint() const { return hint_; }
    // Sets the current hint from its full text; fires onHint on a change.
    void setCurrentHint(const QString& fullHint);
    // While a menu is open, its highlighted item's hint is the current hint.
    void watchMenu(QMenu* menu);

    void setBusy(bool busy); // hourglass pointer
    bool busy() const { return busy_; }
    // Brings a minimised main window back; nothing when it is not minimised.
    static void restore(QWidget* mainWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dialogs& dialogs_;
    QString title_;
    QString hint_;
    bool busy_ = false;
    bool busyPointer_ = false; // the hourglass is up
    bool boxClosed_ = false;   // and the pointer has not moved since
};

} // namespace lembrix::platform
