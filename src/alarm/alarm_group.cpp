#include "alarm/alarm_group.h"

#include "alarm/mensagem.h"
#include "alarm/watch_file.h"
#include "platform/errors.h"
#include "platform/ui/application.h"
#include "platform/ui/events.h"
#include "platform/ui/group_frame.h"
#include "platform/ui/hints.h"
#include "platform/ui/key_list.h"
#include "platform/ui/pictures.h"
#include "platform/ui/tool_button.h"

#include <QGroupBox>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace lembrix::alarm {

namespace {
const QString kNone = "Inexistente";
const QString kReminderTitle = "Você tem o seguinte compromisso:";
const QString kLateTitle = "Você tinha o seguinte compromisso marcado para ";
// Short enough for the dialog's width in its font.
const QString kMissedTitle = "Enquanto o Lembrix estava fechado, você tinha:";
const QString kMoreMissed = "e mais ";
const QString kOKAction = "ok";
const QString kSnoozeAction = "snooze";
const QString kDefaultAction = "default";
QString dayAndTime(const QString& data, const QString& hora) {
    return "Dia " + data + " às " + hora;
}
QString compromissos(int count) {
    return QString::number(count) + (count == 1 ? " compromisso" : " compromissos");
}
// The title of a reminder ahead: its time, and the minutes left from `now`.
QString aheadTitle(const Announcement& announcement, const QDateTime& now) {
    const qint64 left = (wallClock(now).msecsTo(announcement.due) + 59999) / 60000;
    return "Compromisso às " + announcement.time + " (daqui a " + minutesText(int(left)) + "):";
}
} // namespace

AlarmWalks::AlarmWalks(store::Agenda& agenda, AlarmRules& rules,
                       const platform::FormatSettings& formats)
    : agenda_(agenda), rules_(rules), formats_(formats) {}

void AlarmWalks::recalculate(const QDateTime& now, const QString& timeFormat) {
    aheadStale_ = true; // the table may have changed
    findNext(now, timeFormat);
}

void AlarmWalks::findNext(const QDateTime& now, const QString& timeFormat) {
    // An appointment that fell due after the alarm check's last second stays
    // ahead of the search, wherever this is called from: the check that
    // comes next announces it (after a suspend, or a tick still to come).
    if (const auto behind = rules_.searchBehind(now))
        next_ = nearest(*behind, "hh:nn:ss");
    else
        next_ = nearest(now, timeFormat);
    if (onSearched)
        onSearched();
}

std::optional<store::Appointment> AlarmWalks::nearest(const QDateTime& moment,
                                                      const QString& timeFormat) {
    // The key is the time as the format writes it. One with seconds is a
    // second of its own, and the appointments of that second have begun: the
    // search starts after it. One without finds those of its minute.
    QDateTime from = wallClock(
        moment.date(),
        platform::strToTime(platform::formatTime(timeFormat, moment.time(), formats_), formats_));
    if (timeFormat.contains(QLatin1String("ss"), Qt::CaseInsensitive))
        from = from.addSecs(1);
    return agenda_.firstDue(from.date(), from.time());
}

std::optional<QDateTime> AlarmWalks::moment(const std::optional<store::Appointment>& a) {
    if (!a || !a->slot.day.isValid() || !a->time.isValid())
        return std::nullopt;
    return wallClock(a->slot.day, a->time);
}

std::optional<Announcement> AlarmWalks::announcement(const store::Appointment& a) const {
    try {
        const QDate day = platform::strToDate(a.data, formats_);
        // The day must read exactly as a day text: "d/m/yyyy" with this locale's separator.
        if (a.data != platform::formatDate("d/m/yyyy", day, formats_) || !a.time.isValid())
            return std::nullopt;
        return Announcement{wallClock(day, a.time), a.slot.hora, a.description};
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

AlarmWalks::Walk AlarmWalks::walkDue() {
    Walk walk;
    // The next appointment is the first after the last search, so whatever
    // fell due since the previous tick starts there, by moment. A search
    // made while the clock stood behind the previous tick starts before that.
    std::optional<store::Appointment> at = next_;
    for (auto due = moment(at); due && rules_.reached(*due); due = moment(at)) {
        walk.fell = walk.fell || rules_.fellDue(*due);
        if (rules_.announce(*due, at->slot.hora)) {
            if (auto a = announcement(*at))
                walk.due.push_back(*a);
        }
        at = agenda_.dueAfter(*at);
        if (!at)
            break;
        walk.moved = true;
    }
    return walk;
}

std::vector<Announcement> AlarmWalks::walkAhead(const QDateTime& now, bool& moved) {
    std::vector<Announcement> ahead;
    moved = false;
    if (rules_.lead() == 0 || (!aheadStale_ && (!aheadNext_ || !rules_.aheadReached(*aheadNext_))))
        return ahead;
    // From the first appointment after the present second: what is due now
    // has its reminder in the due second.
    std::optional<store::Appointment> at = nearest(now, "hh:nn:ss");
    moved = true;
    aheadStale_ = false;
    aheadNext_.reset();
    for (auto due = moment(at); due; due = moment(at)) {
        if (!rules_.aheadReached(*due)) {
            aheadNext_ = due;
            break;
        }
        if (rules_.announceAhead(*due, at->slot.hora)) {
            if (auto a = announcement(*at)) {
                a->ahead = rules_.lead();
                ahead.push_back(*a);
            }
        }
        at = agenda_.dueAfter(*at); // none at the end, and the walk stops
    }
    return ahead;
}

AlarmWalks::Tick AlarmWalks::tick(const QDateTime& now) {
    if (rules_.beginTick(now))
        recalculate(now, "hh:nn:ss"); // the clock went back: watch from here on
    const auto first = moment(next_);
    const Walk walk = first && rules_.reached(*first) ? walkDue() : Walk{};
    bool aheadMoved = false;
    Tick tick;
    tick.due = walkAhead(now, aheadMoved);
    rules_.endTick();
    tick.due.insert(tick.due.begin(), walk.due.begin(), walk.due.end());
    if (missed_)
        tick.due.insert(tick.due.begin(), *std::exchange(missed_, std::nullopt));
    std::stable_sort(
        tick.due.begin(), tick.due.end(),
        [](const Announcement& a, const Announcement& b) { return a.when() < b.when(); });
    tick.fell = walk.fell;
    if (walk.fell || walk.moved)
        recalculate(now, "hh:nn:ss");
    else if (aheadMoved)
        findNext(now, "hh:nn:ss");
    return tick;
}

void AlarmWalks::gatherMissed(const QDateTime& after) {
    missed_.reset();
    std::vector<Announcement> missed;
    std::optional<store::Appointment> at = nearest(after, "hh:nn:ss");
    for (auto due = moment(at); due && *due > after; due = moment(at)) {
        if (!rules_.missed(after, *due))
            break;
        if (auto a = announcement(*at))
            missed.push_back(*a);
        at = agenda_.dueAfter(*at); // none at the end, and the walk stops
    }
    if (missed.empty())
        return;
    QStringList lines;
    for (const Announcement& a : missed) {
        if (lines.size() == kMissedLines) {
            lines << kMoreMissed + compromissos(int(missed.size()) - kMissedLines);
            break;
        }
        lines << dayAndTime(platform::formatDate("d/m/yyyy", a.due.date(), formats_), a.time) +
                     " - " + a.text;
    }
    // The list is due when its oldest was.
    Announcement list = missed.front();
    list.text = lines.join('\n');
    list.missed = int(missed.size());
    missed_ = list;
}

AlarmGroup::AlarmGroup(platform::Application& app, platform::Platform& platform,
                       store::Agenda& agenda, QWidget* form)
    : app_(app), platform_(platform), form_(form), rules_(platform.clock.now()),
      walks_(agenda, rules_, platform.formats) {
    walks_.onSearched = [this] { showNext(); };
    GroupBox3 = new QGroupBox("Alarme ", form);
    GroupBox3->setObjectName("GroupBox3");
    GroupBox3->setGeometry(368, 167, 228, 100);
    platform::setClassicFrame(GroupBox3);

    Label4 = new QLabel("Próximo Compromisso:", GroupBox3);
    Label4->setObjectName("Label4");
    Label4->move(8, 16);

    PanelAlarm = new QWidget(GroupBox3);
    PanelAlarm->setObjectName("PanelAlarm");
    PanelAlarm->setGeometry(7, 31, 215, 66);
    PanelAlarm->setAccessibleName(Label4->text());

    // Stored texts are shown as they are, never read as markup.
    NextData = new QLabel(PanelAlarm);
    NextData->setObjectName("NextData");
    NextData->setTextFormat(Qt::PlainText);
    NextData->move(2, 1);
    NextData->adjustSize(); // sized to its text, whichever it shows
    NextHora = new QLabel(PanelAlarm);
    NextHora->setObjectName("NextHora");
    NextHora->setTextFormat(Qt::PlainText);
    NextHora->setGeometry(82, 1, 47, 16);
    NextDesc = new QLabel(PanelAlarm);
    NextDesc->setObjectName("NextDesc");
    NextDesc->setTextFormat(Qt::PlainText);
    NextDesc->setGeometry(2, 16, 206, 48);
    NextDesc->setWordWrap(true);
    NextDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ToolBar2 = new QToolBar(GroupBox3);
    ToolBar2->setObjectName("ToolBar2");
    ToolBar2->setGeometry(167, 10, 58, 38);
    ToolBar2->setMovable(false);
    ToolBar2->setAccessibleName(GroupBox3->title().trimmed());
    ToolBar2->setIconSize(QSize(21, 24));
    // Both buttons fit the bar's 58 pixels only without the bar's own margins.
    ToolBar2->layout()->setContentsMargins(0, 0, 0, 0);

    buildONOFF();

    // Image 0 of ImageList2.
    ToolButton6 = platform::toolButton("ToolButton6", platform::readPicture(":/alarm/refresh.argb"),
                                       QSize(28, 30), QSize(21, 24), ToolBar2);
    platform::setHint(ToolButton6,
                      "Atualizar|Recalcula o próximo compromisso manualmente, caso a data atual "
                      "tenha sido alterada.",
                      true);
    platform::setShortcut(ToolButton6, QKeySequence(Qt::Key_F5));
    ToolBar2->addWidget(ToolButton6);
    QObject::connect(ToolButton6, &QToolButton::clicked, ToolButton6,
                     [this] { app_.guard([this] { RecalculaProximo("hh:nn:ss"); }); });
}

AlarmGroup::~AlarmGroup() {
    keepWatch();
    if (platform_.notifier != nullptr && mensagem_ != nullptr) {
        platform_.notifier->onAction = nullptr;
        platform_.notifier->withdraw();
    }
}

void AlarmGroup::buildONOFF() {
    // A latching button with a picture per state: up (off), disabled, pressed,
    // latched down (on).
    QIcon states;
    for (QIcon::State state : {QIcon::Off, QIcon::On}) {
        const QString picture =
            state == QIcon::On ? ":/alarm/onoff-down.argb" : ":/alarm/onoff-up.argb";
        platform::addPicture(states, picture, QIcon::Normal, state);
        platform::addPicture(states, picture, QIcon::Active, state);
        platform::addPicture(states, ":/alarm/onoff-disabled.argb", QIcon::Disabled, state);
    }
    const QIcon pressed = platform::readPicture(":/alarm/onoff-pressed.argb");
    ONOFF = platform::toolButton("ONOFF", states, QSize(28, 30), QSize(21, 24), ToolBar2);
    ONOFF->setCheckable(true);
    ONOFF->setChecked(true);
    // Named for what it does, never drawn: on or off is its checked state.
    ONOFF->setText("Alarme");
    QObject::connect(ONOFF, &QToolButton::pressed, ONOFF,
                     [this, pressed] { ONOFF->setIcon(pressed); });
    QObject::connect(ONOFF, &QToolButton::released, ONOFF,
                     [this, states] { ONOFF->setIcon(states); });
    platform::setHint(
        ONOFF, "Ligar/Desligar|Clique para alterar o status do alarme entre ligado e desligado",
        true);
    platform::setShortcut(ONOFF, QKeySequence(Qt::CTRL | Qt::Key_L));
    platform::describeKeys(ONOFF, {QKeySequence(Qt::Key_Space)},
                           "Liga ou desliga o alarme quando o botão Alarme tem o foco");
    ToolBar2->addWidget(ONOFF);
    QObject::connect(ONOFF, &QToolButton::clicked, ONOFF,
                     [this] { app_.guard([this] { ONOFFClick(); }); });
}

void AlarmGroup::attach(TMensagem& mensagem, platform::Timer& snoozeTimer) {
    mensagem_ = &mensagem;
    snoozeTimer_ = &snoozeTimer;
    mensagem.setTrayImage = [this](int imageIndex) {
        if (setTrayImage)
            setTrayImage(imageIndex);
    };
    // Reminders that wait come one after another, each when the one before
    // it is answered.
    mensagem.onClosed = [this] {
        if (platform_.notifier != nullptr)
            platform_.notifier->withdraw();
        if (const auto announcement = rules_.answered())
            showReminder(*announcement);
    };
    mensagem.snooze = [this](const TMensagem::Content& shown) {
        if (!rules_.snooze(Announcement{{}, shown.time, shown.text}))
            return false;
        snoozeTimer_->setEnabled(true);
        return true;
    };
    // The notification's actions do what the dialog's buttons do; a click on
    // the notification itself brings the dialog forward.
    if (platform_.notifier != nullptr) {
        platform_.notifier->onAction = [this](const QString& key) {
            app_.guard([this, key] {
                if (mensagem_->isHidden())
                    return;
                if (key == kOKAction)
                    mensagem_->OKClick();
                else if (key == kSnoozeAction)
                    mensagem_->SnoozeButClick();
                else
                    mensagem_->bringForward();
            });
        };
    }
}

void AlarmGroup::RecalculaProximo(const QString& timeFormat) {
    walks_.recalculate(platform_.clock.now(), timeFormat);
}

void AlarmGroup::showNext() {
    const auto& next = walks_.next();
    NextData->setText(next ? next->data : QString());
    NextData->adjustSize();
    NextHora->setText(next ? next->slot.hora : QString());
    NextDesc->setText(next ? next->description : QString());
    MontaLegendaProximo();
}

void AlarmGroup::tableChanged() {
    RecalculaProximo("hh:nn:ss");
}

QString AlarmGroup::nextCaption() const {
    const auto& next = walks_.next();
    return next ? dayAndTime(next->data, next->slot.hora) : dayAndTime({}, {});
}

void AlarmGroup::MontaLegendaProximo() {
    if (setNextPopCaption)
        setNextPopCaption(nextCaption());
}

std::optional<AlarmGroup::Next> AlarmGroup::nextAppointment() const {
    const auto& next = walks_.next();
    if (!next)
        return std::nullopt;
    try {
        // The day as stored, a short or missing year read by the clock's today.
        const QDate today = platform_.clock.now().date();
        return Next{platform::strToDate(next->data, platform_.formats, today),
                    platform::strToTime(next->slot.hora, platform_.formats)};
    } catch (const ConversionError&) {
        // Texts that another program stored in another form.
        return std::nullopt;
    }
}

void AlarmGroup::hidePanel() {
    if (PanelAlarm->isHidden())
        return;
    PanelAlarm->hide();
    if (setNextPopCaption)
        setNextPopCaption(kNone);
}

void AlarmGroup::checkPanel() {
    const auto next = nextAppointment();
    if (!next) {
        // Nothing that can be shown: the panel says so once, without a box.
        hidePanel();
        return;
    }
    // Date and time of day together: an appointment on a later day shows
    // whatever its time of day. At its very millisecond neither test acts.
    const QDateTime now = wallClock(platform_.clock.now());
    const QDateTime due = wallClock(next->day, next->time);
    if (now > due)
        hidePanel();
    if (now < due && PanelAlarm->isHidden()) {
        PanelAlarm->show();
        MontaLegendaProximo();
    }
}

void AlarmGroup::Timer2Timer() {
    const AlarmWalks::Tick tick = walks_.tick(platform_.clock.now());
    if (tick.fell)
        platform::Application::restore(form_);
    if (ONOFF->isChecked()) {
        if (const auto shown = rules_.fallDue(tick.due))
            showReminder(*shown);
    }
    // Kept at least once a minute: a crash loses no more than that.
    const QDateTime& watched = rules_.watched();
    if (kept_.isValid() &&
        (kept_.time().minute() != watched.time().minute() || std::abs(kept_.secsTo(watched)) >= 60))
        keepWatch();
}

void AlarmGroup::watchFrom(std::unique_ptr<WatchFile> file) {
    watchFile_ = std::move(file);
    const auto after = rules_.missedAfter(watchFile_->read(), platform_.clock.now());
    if (after && ONOFF->isChecked()) {
        walks_.gatherMissed(*after);
        RecalculaProximo("hh:nn");
    }
    // Announced once: a start right after this one finds nothing missed.
    keepWatch();
}

void AlarmGroup::keepWatch() {
    if (!watchFile_)
        return;
    // Not kept is no failure the person could mend: the next start just
    // looks back less far.
    kept_ = rules_.watched();
    watchFile_->write(kept_);
}

void AlarmGroup::setLead(int minutes) {
    rules_.setLead(minutes);
    walks_.aheadChanged();
}

QString AlarmGroup::titleOf(const Announcement& announcement, bool snoozed) const {
    const QDateTime now = platform_.clock.now();
    if (announcement.missed > 0)
        return kMissedTitle;
    if (announcement.ahead > 0 && announcement.due > wallClock(now))
        return aheadTitle(announcement, now);
    if (snoozed || AlarmRules::late(announcement, now))
        return kLateTitle + announcement.time + ":";
    return kReminderTitle;
}

void AlarmGroup::showReminder(const Announcement& announcement, bool snoozed) {
    platform_.beeper.beep();
    showContent({titleOf(announcement, snoozed), announcement.time, announcement.text,
                 TMensagem::Content::Kind::Reminder},
                announcement.missed > 0);
}

void AlarmGroup::setONOFFHint() {
    const QString hint =
        ONOFF->isChecked()
            ? "Desligar|O alarme está agora ligado."
            : "Ligar|O alarme está agora desligado. Você não será avisado de um compromisso.";
    platform::setHint(ONOFF, hint, true);
    if (ONOFF->underMouse())
        app_.setCurrentHint(hint);
}

void AlarmGroup::ONOFFClick() {
    setONOFFHint();
}

void AlarmGroup::FormShow() {
    setONOFFHint();
}

bool AlarmGroup::alarmOn() const {
    return ONOFF->isChecked();
}

void AlarmGroup::setAlarmOn(bool on) {
    ONOFF->setChecked(on);
}

QWidget* AlarmGroup::focusTarget() const {
    return ONOFF;
}

void AlarmGroup::clearStatusOn(const std::function<void()>& clear) {
    for (QWidget* w :
         {static_cast<QWidget*>(GroupBox3), PanelAlarm, static_cast<QWidget*>(NextDesc)})
        platform::onMouseMove(app_, w, clear);
    platform::onClick(app_, NextDesc, clear);
}

void AlarmGroup::MostraAviso(const QString& title) {
    const auto& next = walks_.next();
    showContent({title, next ? next->slot.hora : QString(), next ? next->description : QString(),
                 TMensagem::Content::Kind::Texts});
}

void AlarmGroup::showContent(const TMensagem::Content& content, bool list) {
    if (setTrayImage)
        setTrayImage(1);
    if (mensagem_ == nullptr)
        return;
    mensagem_->showContent(content);
    if (platform_.notifier == nullptr)
        return;
    if (content.kind != TMensagem::Content::Kind::Reminder) {
        platform_.notifier->withdraw(); // the dialog shows no reminder now
        return;
    }
    std::vector<platform::Notifier::Action> actions{
        {kDefaultAction, mensagem_->windowTitle()},
        {kOKAction, mensagem_->okCaption()},
    };
    if (mensagem_->offersSnooze() && !rules_.snoozePending())
        actions.push_back({kSnoozeAction, mensagem_->snoozeCaption()});
    // A reminder stays until it is answered, here or there.
    platform_.notifier->notify(content.title,
                               list ? content.text : content.time + " " + content.text, actions,
                               platform::Notifier::Urgency::Critical);
}

void AlarmGroup::SnoozeTimerTimer() {
    if (snoozeTimer_ != nullptr)
        snoozeTimer_->setEnabled(false);
    const auto snoozed = rules_.snoozeRunsOut();
    if (snoozed) {
        showReminder(*snoozed, true);
        return;
    }
    platform_.beeper.beep();
    if (mensagem_ == nullptr)
        return;
    // The dialog showed texts of no reminder: those come back.
    const Announcement& texts = rules_.snoozedTexts();
    showContent({kLateTitle + texts.time + ":", texts.time, texts.text,
                 TMensagem::Content::Kind::Reminder});
}

void AlarmGroup::NextPopClick() {
    // The panel's own state: it counts while the main window is in the tray.
    if (PanelAlarm->isHidden()) {
        platform_.dialogs.message("Você não possui nenhum compromisso agendado.");
        return;
    }
    rules_.previewShown();
    const auto& next = walks_.next();
    const QString data = next ? next->data : QString();
    const QString hora = next ? next->slot.hora : QString();
    showContent({"Próximo compromisso (" + data + " às " + hora + "):", hora,
                 next ? next->description : QString(), TMensagem::Content::Kind::Preview});
}

} // namespace lembrix::alarm
