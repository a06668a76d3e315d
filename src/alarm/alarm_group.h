#pragma once
// The Alarm group: the next appointment, the panel that shows it, the alarm
// check and the alarm switch, and the reminders.
#include "alarm/alarm_rules.h"
#include "alarm/mensagem.h"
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
}

namespace lembrix::alarm {

class WatchFile;

// The Alarm group's walks over the table, apart from its widgets: the search
// for the next appointment, and at each tick the walks over what fell due and
// over what is due ahead, all by the appointments' moments through the
// agenda. The group shows what they find and carries out what the rules
// answer.
class AlarmWalks {
public:
    AlarmWalks(store::Agenda& agenda, AlarmRules& rules, const platform::FormatSettings& formats);

    // Searches the next appointment at `now`: the first at or after the
    // present moment, the time written with the given format as the search
    // key ("hh:nn" finds one of the present minute, "hh:nn:ss" one still to
    // come), else the last one. It never starts past the last second the
    // alarm check covered. The walk ahead searches again at the next tick.
    void recalculate(const QDateTime& now, const QString& timeFormat);
    // The table or the lead changed: the walk ahead searches again.
    void aheadChanged() { aheadStale_ = true; }
    // The appointment the search stands on; none in an empty table.
    const std::optional<store::Appointment>& next() const { return next_; }
    // Runs after every search of the next appointment.
    std::function<void()> onSearched;

    // Gathers what fell due after `after` and before the present minute into
    // one reminder, announced at the first tick.
    void gatherMissed(const QDateTime& after);

    struct Tick {
        // What is announced now, oldest first: the list of those missed while
        // the program was closed, those that fell due, those due ahead.
        std::vector<Announcement> due;
        bool fell = false; // an appointment fell due since the previous tick
    };
    // The alarm check of a tick at `now`. The next appointment is searched
    // again when the walk moved on from it.
    Tick tick(const QDateTime& now);

    // An appointment as a wall-clock moment: its day and time; none for a
    // time stored as no time of day.
    static std::optional<QDateTime> moment(const std::optional<store::Appointment>& a);

private:
    // An appointment's reminder when its day text reads exactly as one.
    std::optional<Announcement> announcement(const store::Appointment& a) const;
    // The first appointment at or after the given moment, its time written
    // with the given format, else the last one.
    std::optional<store::Appointment> nearest(const QDateTime& moment, const QString& timeFormat);
    // The next appointment's search; recalculate without the walk ahead
    // starting over.
    void findNext(const QDateTime& now, const QString& timeFormat);
    // Walks from the next appointment over every appointment due by the
    // present second: those that fall due now, oldest first.
    struct Walk {
        std::vector<Announcement> due;
        bool fell = false;  // an appointment fell due since the previous tick
        bool moved = false; // the walk moved on from the next appointment
    };
    Walk walkDue();
    // Walks over the appointments still to come whose reminder ahead is due
    // by the present second: those announced ahead now. False in `moved`
    // when no walk was made.
    std::vector<Announcement> walkAhead(const QDateTime& now, bool& moved);

    store::Agenda& agenda_;
    AlarmRules& rules_;
    const platform::FormatSettings& formats_;
    std::optional<store::Appointment> next_;
    std::optional<Announcement> missed_; // announced at the first tick
    // The walk for reminders ahead searches again after any search for the
    // next appointment, else once the first appointment past its reach
    // comes within it.
    bool aheadStale_ = true;
    std::optional<QDateTime> aheadNext_;
};

class AlarmGroup {
public:
    AlarmGroup(platform::Application& app, platform::Platform& platform, store::Agenda& agenda,
               QWidget* form);
    ~AlarmGroup();
    AlarmGroup(const AlarmGroup&) = delete;
    AlarmGroup& operator=(const AlarmGroup&) = delete;

    // The reminder dialog and the main window's snooze timer, once both exist.
    void attach(TMensagem& mensagem, platform::Timer& snoozeTimer);

    // Searches the next appointment: the first at or after the present
    // moment, the time written with the given format as the search key
    // ("hh:nn" finds one of the present minute, "hh:nn:ss" one still to
    // come), else the last one; then refreshes the panel and the caption.
    // The search never starts past the last second the alarm check covered,
    // so it may run at any moment: start-up, the refresh button, the alarm.
    void RecalculaProximo(const QString& timeFormat);
    // The table changed (a save, a delete, another program): the next
    // appointment is searched again.
    void tableChanged();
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
    QString nextCaption() const; // "Dia " + its day + " às " + its time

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

    // The alarm switch: on, reminders are shown.
    bool alarmOn() const;
    void setAlarmOn(bool on);
    // Where F6 takes the focus in this group: the switch.
    QWidget* focusTarget() const;
    // The group's parts that clear the status bar when the mouse moves over
    // them (the description also when clicked).
    void clearStatusOn(const std::function<void()>& clear);
    // The appointment the search stands on; none in an empty table.
    const std::optional<store::Appointment>& next() const { return walks_.next(); }

    // Where the next-appointment caption goes: the tray menu item.
    std::function<void(const QString&)> setNextPopCaption;
    // Switches the tray icon's picture: 0 normal, 1 alert.
    std::function<void(int imageIndex)> setTrayImage;

private:
    struct Next {
        QDate day;
        QTime time;
    };
    // The next appointment's day and time as the panel reads them, when its
    // texts read as a moment.
    std::optional<Next> nextAppointment() const;
    // Writes the next appointment into the panel's labels and the caption.
    void showNext();
    // Beeps and shows a reminder that fell due or waited for the dialog.
    void showReminder(const Announcement& announcement, bool snoozed = false);
    QString titleOf(const Announcement& announcement, bool snoozed) const;
    // Shows the dialog; a reminder goes to the desktop's notifications as
    // well, and anything else withdraws them.
    void showContent(const TMensagem::Content& content, bool list = false);
    void hidePanel();
    void setONOFFHint();
    void buildONOFF();

    platform::Application& app_;
    platform::Platform& platform_;
    QWidget* form_;
    QGroupBox* GroupBox3;
    QLabel* Label4;
    QWidget* PanelAlarm;
    QLabel* NextData;
    QLabel* NextHora;
    QLabel* NextDesc;
    QToolBar* ToolBar2;
    QToolButton* ONOFF;
    QToolButton* ToolButton6;
    TMensagem* mensagem_ = nullptr;
    platform::Timer* snoozeTimer_ = nullptr;
    AlarmRules rules_;
    AlarmWalks walks_; // over the agenda, by the rules_
    std::unique_ptr<WatchFile> watchFile_;
    QDateTime kept_; // the watched moment last written
};

} // namespace lembrix::alarm
