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
    // What the dialog shows, handed to it whole.
    struct Content {
        enum class Kind {
            Reminder, // one that fell due: keys wait for a quiet keyboard
            Texts,    // texts asked for, with the reminder's layout
            Preview,  // the next appointment from the tray menu: OK alone, centred
        };
        QString title;
        QString time;
        QString text;
        Kind kind = Kind::Reminder;
    };

    // The snooze timer is the main window's; the dialog switches it on.
    TMensagem(platform::Application& app, platform::Platform& platform,
              platform::Timer& snoozeTimer);

    // Lays out and shows `content`. A preview keeps its layout until the
    // dialog is closed, whatever comes while it shows.
    void showContent(const Content& content);
    // The buttons' captions without their mnemonics, for actions elsewhere.
    QString okCaption() const;
    QString snoozeCaption() const;
    // Whether the dialog offers Snooze (not in the preview's layout).
    bool offersSnooze() const;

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
    // Asked when Snooze is pressed, with what the dialog shows: false refuses
    // it (one is pending already). Without it, a running snooze timer refuses.
    std::function<bool(const Content& shown)> snooze;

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
    Content shown_;                               // what the labels draw
    bool shownBefore_ = false;
    bool closing_ = false;
};

} // namespace lembrix::alarm
