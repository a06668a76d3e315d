#pragma once
// The Alarm group: the next appointment on the alarm cursor, the panel that
// shows it, the alarm check and the alarm switch, and the reminders.
#include "platform/db/cursor.h"
#include "platform/platform.h"

#include <QDateTime>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QToolBar;
class QToolButton;
class QWidget;

namespace lembrix::platform {
class Application;
class DBText;
} // namespace lembrix::platform

namespace lembrix::alarm {

class TMensagem;

class AlarmGroup {
public:
    AlarmGroup(platform::Application& app, platform::Platform& platform, db::Cursor& tableAlarm,
               QWidget* form);

    // The reminder dialog and the main window's snooze timer, once both exist.
    void attach(TMensagem& mensagem, platform::Timer& snoozeTimer);

    // Moves the alarm cursor to the first appointment at or after the present
    // moment, the time written with the given format, then refreshes the caption.
    void RecalculaProximo(const QString& timeFormat);
    // Another program changed the table: the next appointment is searched
    // again, as after a save of our own.
    void tableChangedElsewhere();
    void MontaLegendaProximo();
    QString nextCaption() const; // "Dia " + Data + " às " + Hora

    // Once a second, after the clock labels: hides the panel once the next
    // appointment has begun or passed, and shows it again.
    void checkPanel();
    void Timer2Timer();
    void ONOFFClick();
    void FormShow(); // the main window's: the switch's hint
    void MostraAviso(const QString& title);
    void SnoozeTimerTimer();
    void NextPopClick();

    // Where the next-appointment caption goes: the tray menu item.
    std::function<void(const QString&)> setNextPopCaption;
    // Switches the tray icon's picture: 0 normal, 1 alert.
    std::function<void(int imageIndex)> setTrayImage;

    QGroupBox* GroupBox3;
    QLabel* Label4;
    QWidget* PanelAlarm;
    platform::DBText* NextData;
    platform::DBText* NextHora;
    platform::DBText* NextDesc;
    QToolBar* ToolBar2;
    QToolButton* ONOFF;
    QToolButton* ToolButton6;

private:
    struct Next {
        QDate day;
        QTime time;
    };
    // The next appointment as a moment, when its texts read as one.
    std::optional<Next> nextAppointment() const;
    std::optional<QDateTime> dueSecond() const;
    bool isDue(const QDateTime& present) const;
    void hidePanel();
    void setONOFFHint();
    void buildONOFF();

    platform::Application& app_;
    platform::Platform& platform_;
    db::Cursor& tableAlarm_;
    QWidget* form_;
    TMensagem* mensagem_ = nullptr;
    platform::Timer* snoozeTimer_ = nullptr;
    // The alarm check's memory: the second of its previous tick, and the due
    // second it last fired, so that a second ticked twice fires once.
    QDateTime previousTick_;
    QDateTime lastFired_;
};

} // namespace lembrix::alarm
