#pragma once
// The reminder dialog: a title, the appointment's description, OK and Snooze.
// Not modal, on top of other windows; shown and hidden, never freed.
#include "alarm/alarm_rules.h"
#include "platform/platform.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace lembrix::platform {
class Application;
}

namespace lembrix::alarm {

class TMensagem : public QDialog {
public:
    // The snooze timer is the main window's; the dialog switches it on.
    TMensagem(platform::Application& app, platform::Platform& platform,
              platform::Timer& snoozeTimer);

    // Shows the dialog on top without making it modal and without taking
    // the keyboard from the window the person types in; an open one keeps
    // its layout and is raised. A reminder (not the preview the person asked
    // for) takes no key until the keyboard has been quiet for a second, in
    // case the compositor hands it the keyboard: its buttons wait, disabled,
    // while it has the keyboard, and again at any key that types text; a
    // click on it answers at once.
    void showReminder(bool guardKeys = false);
    // Lays the buttons out below the description, one line or several.
    void fitText();
    // The person turned to the reminder (its notification): the dialog comes
    // forward with the keyboard, OK focused.
    void bringForward();

    void FormShow();
    void OKClick();
    void FormClose();
    void SnoozeButClick();

    // Switches the tray icon's picture: 0 normal, 1 alert.
    std::function<void(int imageIndex)> setTrayImage;
    // Runs once the user has closed the dialog (OK or Snooze) and it is hidden.
    std::function<void()> onClosed;
    // Asked when Snooze is pressed: false refuses it (one is pending already).
    // Without it, a running snooze timer refuses.
    std::function<bool()> snooze;

    // The snoozed reminder's time and description, kept until the next snooze.
    QString SnoozeHora;
    QString SnoozeTexto;

    QLabel* Titulo;
    QLabel* msgtext;
    QLabel* Image1;
    QLabel* Hora;
    QPushButton* OK;
    QPushButton* SnoozeBut;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Esc presses OK
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 nowMs() const;
    // The person turned to it: every key answers, the buttons take them.
    void endKeyWait();
    // The buttons take keys again, OK with the focus.
    void enableButtons();
    void showKeyWait();
    // Hides the dialog (FormClose runs), then tells onClosed.
    void closeByUser();

    platform::Application& app_;
    platform::Platform& platform_;
    platform::Timer& snoozeTimer_;
    KeyGuard keyGuard_;
    std::unique_ptr<platform::Timer> quietTimer_; // polls for the quiet second
    bool shownBefore_ = false;
    bool closing_ = false;
};

} // namespace lembrix::alarm
