#pragma once
// The Alarm group: the next appointment on the alarm cursor, the panel that
// shows it, the alarm check and the alarm switch, and the reminders.
#include "alarm/alarm_rules.h"
#include "platform/db/cursor.h"
#include "platform/platform.h"
#include "store/agenda.h"

#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
class WatchFile;

class AlarmGroup {
public:
    AlarmGroup(platform::Application& app, platform::Platform& platform, store::Agenda& agenda,
               QWidget* form);
    ~AlarmGroup();
    AlarmGroup(const AlarmGroup&) = delete;
    AlarmGroup& operator=(const AlarmGroup&) = delete;

    // The reminder dialog and the main window's snooze timer, once both exist.
    void attach(TMensagem& mensagem, platform::Timer& snoozeTimer);

    // Moves the alarm cursor to the first appointment at or after the present
    // moment, the time written with the given format, then refreshes the caption.
    // The search never starts past the last second the alarm check covered, so
    // it may run at any moment. Every path that may have changed the table
    // calls it: start-up, a post, a delete, the refresh button, the alarm.
    void RecalculaProximo(const QString& timeFormat);
    // Another program changed the table: the next appointment is searched
    // again, as after a save of our own.
    void tableChangedElsewhere();
    // At start, the table open: reads when a previous run on this table last
    // watched, and, with the alarm on, gathers what fell due since then
    // (within the last days) into one reminder, shown at the first tick.
    // From here on the watched moment is kept in that file.
    void watchFrom(std::unique_ptr<WatchFile> file);
    // Writes the last second the alarm check covered (at close).
    void keepWatch();
    // The reminder ahead, in minutes; 0 for none.
    void setLead(int minutes);
    int lead() const { return rules_.lead(); }
    void MontaLegendaProximo();
    QString nextCaption() const; // "Dia " + Data + " às " + Hora

    // Once a second, after the clock labels: hides the panel once the next
    // appointment has begun or passed, and shows it again.
    void checkPanel();
    // Announces every appointment due since the previous tick, oldest first.
    void Timer2Timer();
    void ONOFFClick();
    void FormShow(); // the main window's: the switch's hint
    // Shows the reminder dialog with the next appointment's texts.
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
    // The alarm cursor's record as a wall-clock moment, by its key fields.
    std::optional<QDateTime> keyMoment() const;
    // The alarm cursor's record when its day text reads exactly as one.
    std::optional<Aviso> currentAviso() const;
    // Moves the alarm cursor to the first appointment after the given moment.
    void searchFrom(const QDateTime& moment, const QString& timeFormat);
    // Walks the alarm cursor from the next appointment over every appointment
    // due by the present second: those that fall due now, oldest first.
    struct Walk {
        std::vector<Aviso> due;
        bool fell = false;  // an appointment fell due since the previous tick
        bool moved = false; // the cursor moved on from the next appointment
    };
    Walk walkDue();
    // The next appointment's search; RecalculaProximo without the walk
    // for reminders ahead starting over.
    void findNext(const QString& timeFormat);
    // Walks the alarm cursor over the appointments still to come whose
    // reminder ahead is due by the present second: those announced ahead now.
    // False in `moved` when the cursor was not moved.
    std::vector<Aviso> walkAhead(bool& moved);
    // The appointments that fell due after `after` and before the present
    // minute, oldest first, as one reminder; none when there are none.
    std::optional<Aviso> gatherMissed(const QDateTime& after);
    // Beeps and shows a reminder that fell due or waited for the dialog.
    void showReminder(const Aviso& aviso, bool snoozed = false);
    QString titleOf(const Aviso& aviso, bool snoozed) const;
    // Fills and shows the dialog; a reminder goes to the desktop's
    // notifications as well, and anything else withdraws them.
    void showAviso(const QString& title, const QString& hora, const QString& texto, bool reminder,
                   bool list = false);
    void hidePanel();
    void setONOFFHint();
    void buildONOFF();

    platform::Application& app_;
    platform::Platform& platform_;
    store::Agenda& agenda_;
    db::Cursor& tableAlarm_;
    QWidget* form_;
    TMensagem* mensagem_ = nullptr;
    platform::Timer* snoozeTimer_ = nullptr;
    AlarmRules rules_;
    std::unique_ptr<WatchFile> watchFile_;
    QDateTime kept_;              // the watched moment last written
    std::optional<Aviso> missed_; // shown at the first tick
    // The walk for reminders ahead searches again after any search for the
    // next appointment, else once the first appointment past its reach
    // comes within it.
    bool aheadStale_ = true;
    std::optional<QDateTime> aheadNext_;
};

} // namespace lembrix::alarm
