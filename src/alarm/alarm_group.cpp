#include "alarm/alarm_group.h"

#include "alarm/mensagem.h"
#include "platform/errors.h"
#include "platform/ui/application.h"
#include "platform/ui/data_controls.h"
#include "platform/ui/group_frame.h"
#include "platform/ui/hints.h"
#include "store/compromisso_table.h"

#include <QGroupBox>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

// The pictures are compiled into the static core library; nothing else
// would pull them into the program.
static void initAlarmResources() {
    Q_INIT_RESOURCE(alarm);
}

namespace lembrix::alarm {

namespace {
const QString kNone = "Inexistente";
const QString kReminderTitle = "Você tem o seguinte compromisso:";

QDateTime wholeSecond(const QDateTime& moment) {
    const QTime t = moment.time();
    return QDateTime(moment.date(), QTime(t.hour(), t.minute(), t.second()));
}
} // namespace

AlarmGroup::AlarmGroup(platform::Application& app, platform::Platform& platform,
                       db::Cursor& tableAlarm, QWidget* form)
    : app_(app), platform_(platform), tableAlarm_(tableAlarm), form_(form) {
    initAlarmResources();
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

    NextData = new platform::DBText(tableAlarm, store::field::Data, PanelAlarm);
    NextData->setObjectName("NextData");
    NextData->move(2, 1);
    NextData->setAutoSize(true);
    NextHora = new platform::DBText(tableAlarm, store::field::Hora, PanelAlarm);
    NextHora->setObjectName("NextHora");
    NextHora->setGeometry(82, 1, 47, 16);
    NextDesc = new platform::DBText(tableAlarm, store::field::Descricao, PanelAlarm);
    NextDesc->setObjectName("NextDesc");
    NextDesc->setGeometry(2, 16, 206, 48);
    NextDesc->setWordWrap(true);
    NextDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ToolBar2 = new QToolBar(GroupBox3);
    ToolBar2->setObjectName("ToolBar2");
    ToolBar2->setGeometry(167, 10, 58, 38);
    ToolBar2->setMovable(false);
    ToolBar2->setIconSize(QSize(21, 24));
    // Both buttons fit the bar's 58 pixels only without the bar's own margins.
    ToolBar2->setStyleSheet("QToolBar { border: 0px; padding: 0px; spacing: 0px; }");
    ToolBar2->layout()->setContentsMargins(0, 0, 0, 0);

    buildONOFF();

    ToolButton6 = new QToolButton(ToolBar2);
    ToolButton6->setObjectName("ToolButton6");
    ToolButton6->setFixedSize(28, 30);
    ToolButton6->setAutoRaise(true);
    ToolButton6->setFocusPolicy(Qt::NoFocus);
    ToolButton6->setIconSize(QSize(21, 24));
    ToolButton6->setIcon(QIcon(":/alarm/refresh.svg")); // image 0 of ImageList2
    platform::setHint(ToolButton6,
                      "Atualizar|Recalcula o próximo compromisso manualmente, caso a data atual "
                      "tenha sido alterada.",
                      true);
    platform::setShortcut(ToolButton6, QKeySequence(Qt::Key_F5));
    ToolBar2->addWidget(ToolButton6);
    QObject::connect(ToolButton6, &QToolButton::clicked, ToolButton6,
                     [this] { app_.guard([this] { RecalculaProximo("hh:nn:ss"); }); });

    // At start-up the previous tick counts as the last second before the
    // present minute, so an appointment of this minute fires at the first tick.
    const QDateTime now = platform_.clock.now();
    previousTick_ =
        QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())).addSecs(-1);
}

void AlarmGroup::buildONOFF() {
    // A latching button with a picture per state: up (off), disabled, pressed,
    // latched down (on).
    ONOFF = new QToolButton(ToolBar2);
    ONOFF->setObjectName("ONOFF");
    ONOFF->setCheckable(true);
    ONOFF->setChecked(true);
    ONOFF->setFixedSize(28, 30);
    ONOFF->setAutoRaise(true);
    ONOFF->setFocusPolicy(Qt::NoFocus);
    ONOFF->setIconSize(QSize(21, 24));
    QIcon states;
    for (QIcon::State state : {QIcon::Off, QIcon::On}) {
        const QString picture =
            state == QIcon::On ? ":/alarm/onoff-down.svg" : ":/alarm/onoff-up.svg";
        states.addFile(picture, QSize(), QIcon::Normal, state);
        states.addFile(picture, QSize(), QIcon::Active, state);
        states.addFile(":/alarm/onoff-disabled.svg", QSize(), QIcon::Disabled, state);
    }
    const QIcon pressed(":/alarm/onoff-pressed.svg");
    ONOFF->setIcon(states);
    QObject::connect(ONOFF, &QToolButton::pressed, ONOFF,
                     [this, pressed] { ONOFF->setIcon(pressed); });
    QObject::connect(ONOFF, &QToolButton::released, ONOFF,
                     [this, states] { ONOFF->setIcon(states); });
    platform::setHint(
        ONOFF, "Ligar/Desligar|Clique para alterar o status do alarme entre ligado e desligado",
        true);
    platform::setShortcut(ONOFF, QKeySequence(Qt::CTRL | Qt::Key_L));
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
}

void AlarmGroup::RecalculaProximo(const QString& timeFormat) {
    const QDateTime now = platform_.clock.now();
    tableAlarm_.open();
    tableAlarm_.setKey();
    tableAlarm_.setFieldText(
        store::field::DataKey,
        platform::formatDate(platform_.formats.shortDateFormat, now.date(), platform_.formats));
    tableAlarm_.setFieldText(store::field::Hora,
                             platform::formatTime(timeFormat, now.time(), platform_.formats));
    tableAlarm_.gotoNearest();
    MontaLegendaProximo();
}

QString AlarmGroup::nextCaption() const {
    return "Dia " + NextData->text() + " às " + NextHora->text();
}

void AlarmGroup::MontaLegendaProximo() {
    if (setNextPopCaption)
        setNextPopCaption(nextCaption());
}

std::optional<AlarmGroup::Next> AlarmGroup::nextAppointment() const {
    try {
        const QDate today = platform_.clock.now().date();
        return Next{platform::strToDate(NextData->text(), platform_.formats, today),
                    platform::strToTime(NextHora->text(), platform_.formats)};
    } catch (const ConversionError&) {
        // An empty cursor, or texts that another program stored in another form.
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
    const QDateTime now = platform_.clock.now();
    const QDate today = now.date();
    const QTime time = now.time();
    if (today > next->day)
        hidePanel();
    if (today == next->day && time > next->time)
        hidePanel();
    if (today <= next->day && time < next->time && PanelAlarm->isHidden()) {
        PanelAlarm->show();
        MontaLegendaProximo();
    }
}

std::optional<QDateTime> AlarmGroup::dueSecond() const {
    const auto next = nextAppointment();
    // The day must read exactly as a day text: "d/m/yyyy" with this locale's separator.
    if (!next || NextData->text() != platform::formatDate("d/m/yyyy", next->day, platform_.formats))
        return std::nullopt;
    const QTime t = next->time;
    return QDateTime(next->day, QTime(t.hour(), t.minute(), t.second()));
}

bool AlarmGroup::isDue(const QDateTime& present) const {
    const auto due = dueSecond();
    if (!due)
        return false;
    if (*due == lastFired_ && present == lastFired_)
        return false; // a second tick inside the second that already fired
    if (*due == present)
        return true;
    // A due second that fell between two ticks fires late, once.
    return previousTick_ < *due && *due < present;
}

void AlarmGroup::Timer2Timer() {
    const QDateTime present = wholeSecond(platform_.clock.now());
    const bool due = isDue(present);
    previousTick_ = present;
    if (!due)
        return;
    lastFired_ = present;
    platform::Application::restore(form_);
    if (ONOFF->isChecked()) {
        platform_.beeper.beep();
        MostraAviso(kReminderTitle);
    }
    RecalculaProximo("hh:nn:ss");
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

void AlarmGroup::MostraAviso(const QString& title) {
    if (setTrayImage)
        setTrayImage(1);
    if (mensagem_ == nullptr)
        return;
    mensagem_->msgtext->setText(NextDesc->text());
    mensagem_->msgtext->adjustSize();
    mensagem_->Hora->setText(NextHora->text());
    mensagem_->Titulo->setText(title);
    mensagem_->Titulo->adjustSize();
    mensagem_->showReminder();
}

void AlarmGroup::SnoozeTimerTimer() {
    if (snoozeTimer_ != nullptr)
        snoozeTimer_->setEnabled(false);
    platform_.beeper.beep();
    if (mensagem_ == nullptr)
        return;
    const QString hora = mensagem_->SnoozeHora;
    MostraAviso("Você tinha o seguinte compromisso marcado para " + hora + ":");
    mensagem_->msgtext->setText(mensagem_->SnoozeTexto);
    mensagem_->msgtext->adjustSize();
    mensagem_->Hora->setText(hora);
}

void AlarmGroup::NextPopClick() {
    // The panel's own state: it counts while the main window is in the tray.
    if (PanelAlarm->isHidden()) {
        platform_.dialogs.message("Você não possui nenhum compromisso agendado.");
        return;
    }
    if (mensagem_ != nullptr) {
        mensagem_->SnoozeBut->hide();
        mensagem_->OK->move(152, mensagem_->OK->y());
    }
    MostraAviso("Próximo compromisso (" + NextData->text() + " às " + NextHora->text() + "):");
}

} // namespace lembrix::alarm
