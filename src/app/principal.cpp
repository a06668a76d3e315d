#include "app/principal.h"

#include "alarm/alarm_group.h"
#include "alarm/watch_file.h"
#include "app/key_list_window.h"
#include "calendar/day_view.h"
#include "editing/edit_panel.h"
#include "phone/sync_dialog.h"
#include "phone/sync_runner.h"
#include "platform/errors.h"
#include "platform/sys/keyring/keyring.h"
#include "platform/sys/whole_file.h"
#include "platform/ui/application.h"
#include "platform/ui/data_controls.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/events.h"
#include "platform/ui/fonts.h"
#include "platform/ui/hints.h"
#include "platform/ui/key_list.h"
#include "platform/ui/month_calendar.h"
#include "platform/ui/pictures.h"
#include "platform/ui/title_bar.h"
#include "store/failure_texts.h"
#include "tray/tray_mode.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <utility>

namespace lembrix::app {

namespace {
constexpr int kClientWidth = 603;
constexpr int kClientHeight = 334;
const QString kErrorText = "Ocorreu um erro. (Breve tentarei especificar melhor esta mensagem)";
const QString kFullDiskAtCloseText =
    "Não foi possível gravar as configurações em %1: não há espaço livre no disco. O arquivo "
    "foi mantido como estava.";
const QString kClosedTableText =
    " Enquanto isso, nada pode ser visto nem gravado: resolvido o problema, feche o Lembrix e "
    "abra-o de novo.";
} // namespace

TPrincipal::TPrincipal(platform::Application& app, platform::Platform& platform)
    : agenda(QString(), platform.formats), app_(app), platform_(platform),
      settings_(platform.windowsDirectory) {
    makeSyncProcess = [] { return std::make_unique<phone::ChildSyncProcess>(); };
    buildFrame();
    dayView = std::make_unique<calendar::DayView>(app, platform, agenda, this);
    editPanel = std::make_unique<editing::EditPanel>(app, platform, agenda, this);
    alarmGroup = std::make_unique<alarm::AlarmGroup>(app, platform, agenda, this);
    trayMode = std::make_unique<tray::TrayMode>(app, platform, this);
    wireGroups();
    platform::keepTitleBarButtons(this);

    // Timers of one second that tick together tick in the order they were
    // created: the alarm check comes before the panel check, so the panel
    // already sees the appointment that the alarm moved on to.
    Timer2 = platform.scheduler.createTimer(1000, true);
    // Saves by other programs are taken in before the alarm check, so one
    // stored in the last second before its minute still rings in it.
    Timer2->onTimer = [this] {
        app_.guard([this] { noticeChangesElsewhere(); });
        app_.guard([this] { alarmGroup->Timer2Timer(); });
    };
    Timer1 = platform.scheduler.createTimer(1000, true);
    Timer1->onTimer = [this] { app_.guard([this] { Timer1Timer(); }); };
    SnoozeTimer = platform.scheduler.createTimer(360000, false);
    SnoozeTimer->onTimer = [this] { app_.guard([this] { alarmGroup->SnoozeTimerTimer(); }); };

    // A failure here ends FormCreate; the platform reports it, start-up goes on.
    app_.guard([this] { FormCreate(); });
    if (!app_.onException) {
        // It did not get as far as its hooks: what the person tries next is
        // answered with why nothing works, in the words of the start-up box.
        app_.onException = [this](const std::exception_ptr& failure) {
            if (startFailure_.isEmpty())
                MostraErro(failure);
            else
                platform_.dialogs.message(startFailure_ + kClosedTableText);
        };
    }
}

TPrincipal::~TPrincipal() {
    // A run under way ends first (at most a moment); its dialog goes with it.
    delete syncDialog;
    syncRunner.reset();
    // The application outlives the window: its hooks must not call into it.
    app_.onHint = nullptr;
    app_.onException = nullptr;
    QObject::disconnect(focusKeeper_);
    Timer1.reset();
    Timer2.reset();
    SnoozeTimer.reset();
    // The bound controls let go of the cursors before the cursors close.
    qDeleteAll(findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly));
}

QFont TPrincipal::windowFont() {
    return platform::layoutFont("MS Sans Serif", 11);
}

void TPrincipal::buildFrame() {
    setObjectName("Principal");
    setWindowTitle("N@vo's Lembrix");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setWindowIcon(platform::readPictureInSizes(tray::kProgramIcon));
    setFont(windowFont());

    DataHora = new QLabel("Data", this);
    DataHora->setObjectName("DataHora");
    DataHora->move(8, 3);
    DataHora->adjustSize();
    platform::setHint(DataHora, "Data Atual|Clique para mudar o calendário para o dia atual");

    HoraLabel = new QLabel("Hora", this);
    HoraLabel->setObjectName("HoraLabel");
    HoraLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    HoraLabel->adjustSize();
    HoraLabel->move(594 - HoraLabel->width(), 3);

    Status = new QStatusBar(this);
    Status->setObjectName("Status");
    Status->setSizeGripEnabled(false);
    Status->setGeometry(0, kClientHeight - 19, kClientWidth, 19);
    // A screen reader reads the status bar by its name: the line it shows,
    // announced as it changes.
    QObject::connect(Status, &QStatusBar::messageChanged, Status,
                     [this, status = Status](const QString& text) {
                         status->setAccessibleName(text);
                         // A writer done with its line leaves the idle line, not
                         // an empty bar until the pointer passes over it.
                         if (text.isEmpty() && syncRunner)
                             clearStatus();
                     });
}

void TPrincipal::wireGroups() {
    // A save or a delete here moves the next appointment at once; changes by
    // other programs wait for the tick (noticeChangesElsewhere).
    agenda.addListener([this](store::Agenda::Change change) {
        if (change == store::Agenda::Change::Elsewhere) {
            alarmBehind_ = dayBehind_ = true;
            return;
        }
        alarmGroup->tableChanged();
        if (syncRunner)
            syncRunner->tableChanged();
    });
    trayMode->onSyncChosen = [this] { showSyncDialog(); };
    editPanel->keepTable = [this] { return keepTableAtPath(true); };

    dayView->onSelectedDate = [this](const QDate& date) { editPanel->showDate(date); };
    agenda.dayCursor().beforeReturnToBrowsing = [this] { editPanel->leaveRecord(); };
    editPanel->MudaCalendario = [this](const QDate& date) { dayView->MudaCalendario(date); };
    editPanel->showSelectedDay = [this] { dayView->showSelectedDay(); };
    // Focus leaves the panel's fields while the window is torn down, too.
    editPanel->setStatus = [status = QPointer<QStatusBar>(Status)](const QString& text) {
        if (status)
            status->showMessage(text);
    };
    alarmGroup->setNextPopCaption = [this](const QString& c) { trayMode->setNextCaption(c); };
    trayMode->onNextChosen = [this] { alarmGroup->NextPopClick(); };
    platform::onEvent(app_, this, QEvent::Show, [this] { alarmGroup->FormShow(); });
    trayMode->MontaLegendaProximo = [this] { alarmGroup->MontaLegendaProximo(); };
    alarmGroup->setTrayImage = [this](int imageIndex) { trayMode->setTrayImage(imageIndex); };
    trayMode->onLeadChosen = [this](int minutes) { alarmGroup->setLead(minutes); };
    platform::onEvent(app_, this, QEvent::Paint, [this] { trayMode->FormPaint(); });

    platform::onClick(app_, DataHora, [this] { dayView->DataHoraClick(); });
    auto* today = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    QObject::connect(today, &QShortcut::activated, this,
                     [this] { app_.guard([this] { dayView->DataHoraClick(); }); });
    platform::describeKeys(today, {today->key()}, "Volta o calendário para o dia atual");
    const struct {
        QKeySequence key;
        int step;
        const char* what;
    } paneKeys[] = {{QKeySequence(Qt::Key_F6), 1,
                     "Leva o foco ao painel seguinte: calendário, compromissos, alarme, data"},
                    {QKeySequence(Qt::SHIFT | Qt::Key_F6), -1, "Leva o foco ao painel anterior"}};
    for (const auto& paneKey : paneKeys) {
        auto* panes = new QShortcut(paneKey.key, this);
        const int step = paneKey.step;
        QObject::connect(panes, &QShortcut::activated, this,
                         [this, step] { app_.guard([this, step] { nextPane(step); }); });
        platform::describeKeys(panes, {paneKey.key}, paneKey.what);
    }
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    QObject::connect(f1, &QShortcut::activated, this,
                     [this] { app_.guard([this] { showKeyList(); }); });
    platform::describeKeys(f1, {f1->key()}, "Mostra esta lista de teclas");
    // Focus that falls out of the panel as it is disabled comes back to the
    // calendar, so that the keyboard is never left holding nothing.
    focusKeeper_ = QObject::connect(
        qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (now == nullptr && old != nullptr && isAncestorOf(old) && isActiveWindow())
                dayView->focusCalendar();
        });
    platform::onMouseMove(app_, Status, [this] { clearStatus(); });
    dayView->onHover([this] { clearStatus(); });
    alarmGroup->clearStatusOn([this] { clearStatus(); });
}

void TPrincipal::showKeyList() {
    // Made at the first F1: nothing of it is built at start.
    if (keyList == nullptr)
        keyList = new KeyListWindow(this);
    keyList->showKeys();
}

void TPrincipal::nextPane(int step) {
    QList<QWidget*> panes = dayView->panes();
    panes.append(alarmGroup->focusTarget());
    if (editPanel->open())
        panes.append(editPanel->firstField());
    // Inside a pane (a field of the panel, the grid's editor) counts as the pane.
    QWidget* focus = focusWidget();
    const auto holds = [&](QWidget* pane) {
        return focus == pane || (pane == editPanel->firstField() && editPanel->holdsFocus(focus));
    };
    qsizetype at = -1;
    for (qsizetype i = 0; i < panes.size() && at < 0; ++i)
        if (holds(panes[i]))
            at = i;
    const qsizetype count = panes.size();
    const qsizetype next = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
    panes[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TPrincipal::FormCreate() {
    app_.setBusy(true);
    agenda.setDirectory(settings_.path());
    alarmGroup->setAlarmOn(settings_.alarm());
    trayMode->setStartInTray(settings_.tray());
    trayMode->setLead(settings_.lead());
    alarmGroup->setLead(settings_.lead());
    try {
        agenda.open();
    } catch (const EngineError& e) {
        // The start-up box shows the failure's own message: the person's words.
        startFailure_ = store::failureText(e, agenda.filePath());
        throw EngineError(startFailure_, e.cause());
    }
    dayView->Calendar1Change();
    setClockLabels(platform_.formats.longTimeFormat);
    alarmGroup->RecalculaProximo("hh:nn");
    if (!platform_.stateDirectory.isEmpty())
        alarmGroup->watchFrom(
            std::make_unique<alarm::WatchFile>(platform_.stateDirectory, agenda.filePath()));
    app_.setBusy(false);
    app_.onHint = [this](const QString& hint) { MostraDica(hint); };
    app_.onException = [this](const std::exception_ptr& failure) { MostraErro(failure); };
}

void TPrincipal::setClockLabels(const QString& timeFormat) {
    const QDateTime now = platform_.clock.now();
    HoraLabel->setText(platform::formatTime(timeFormat, now.time(), platform_.formats));
    HoraLabel->adjustSize();
    HoraLabel->move(594 - HoraLabel->width(), 3);
    DataHora->setText(dayView->longDateText(now.date()));
    DataHora->adjustSize();
}

void TPrincipal::Timer1Timer() {
    setClockLabels("hh:nn:ss");
    alarmGroup->checkPanel();
}

bool TPrincipal::keepTableAtPath(bool fromSave) {
    if (keeping_ || (keepFailed_ && !fromSave))
        return !keepFailed_;
    keeping_ = true;
    QString said;
    try {
        said = agenda.keepAtPath(platform_.clock.now());
        keepFailed_ = false;
    } catch (const EngineError& e) {
        keepFailed_ = true;
        said = store::failureText(e, agenda.filePath());
    }
    if (!said.isEmpty() && !keepFailed_)
        alarmBehind_ = dayBehind_ = true;
    // The tick may find it while the person types in another window: that
    // box takes no keys. At Save the person is at the window, and waits.
    if (!said.isEmpty() && fromSave)
        platform_.dialogs.message(said);
    else if (!said.isEmpty())
        platform_.dialogs.notice(said);
    keeping_ = false;
    return !keepFailed_;
}

void TPrincipal::noticeChangesElsewhere() {
    keepTableAtPath(false);
    if (!agenda.isOpen())
        return;
    agenda.noticeChangesElsewhere();
    // Cleared first: a failure is reported once, not at every tick.
    if (alarmBehind_) {
        alarmBehind_ = false;
        alarmGroup->tableChanged();
    }
    // While a record is added or edited the day view waits, so nothing typed is lost.
    if (dayBehind_ && !agenda.editing()) {
        dayBehind_ = false;
        dayView->rereadDay();
    }
}

void TPrincipal::attachMensagem(alarm::TMensagem& mensagem) {
    alarmGroup->attach(mensagem, *SnoozeTimer);
}

void TPrincipal::MostraDica(const QString& hint) {
    Status->showMessage(hint);
}

void TPrincipal::MostraErro(const std::exception_ptr&) {
    platform_.dialogs.message(kErrorText);
}

void TPrincipal::clearStatus() {
    // The idle line: the sync's state, where one is set up.
    syncShown_ = syncRunner ? syncRunner->statusText() : QString();
    Status->showMessage(syncShown_);
}

void TPrincipal::startSync() {
    if (!agenda.isOpen())
        return;
    const phone::SyncSetup setup = phone::SyncSettings(platform_.windowsDirectory).read();
    if (!syncRunner) {
        syncRunner = std::make_unique<phone::SyncRunner>(
            platform_, makeSyncProcess(), QFileInfo(agenda.filePath()).absolutePath(),
            platform_.syncNotifier);
        syncRunner->onStatusChanged = [this] { syncStatusChanged(); };
    }
    syncRunner->setUp(setup);
    if (syncRunner->needsPassword())
        QTimer::singleShot(0, this, [this] { app_.guard([this] { showSyncDialog(); }); });
}

void TPrincipal::syncStatusChanged() {
    const QString now = syncRunner->statusText();
    // Another writer's line stays until it is done with; the idle line follows.
    if (Status->currentMessage().isEmpty() || Status->currentMessage() == syncShown_) {
        syncShown_ = now;
        Status->showMessage(now);
    }
    trayMode->setStatusLine(syncRunner->tipText());
    if (syncDialog)
        syncDialog->runnerChanged();
}

void TPrincipal::showSyncDialog() {
    if (!syncRunner) {
        // The table did not open: nothing can be kept in step.
        platform_.dialogs.message(startFailure_.isEmpty() ? kErrorText
                                                          : startFailure_ + kClosedTableText);
        return;
    }
    if (!syncDialog) {
        platform::Keyring* keyring = platform_.keyring;
        if (!keyring) {
            ownKeyring_ = std::make_unique<platform::SecretServiceKeyring>();
            keyring = ownKeyring_.get();
        }
        syncDialog = new phone::SyncDialog(app_, *syncRunner, *keyring, platform_.windowsDirectory,
                                           QFileInfo(agenda.filePath()).absolutePath(),
                                           makeSyncProcess, this);
    }
    syncDialog->showSetup();
}

bool TPrincipal::FormClose() {
    bool closed = false;
    app_.guard([&] {
        try {
            settings_.writeAlarm(alarmGroup->alarmOn());
            settings_.writeTray(trayMode->startInTray());
            settings_.writeLead(alarmGroup->lead());
        } catch (const platform::WriteError& e) {
            // Nothing the person could do at the window would make room: the
            // file keeps what it had, the person learns it, and the program ends.
            if (!e.diskFull())
                throw;
            platform_.dialogs.error(
                kFullDiskAtCloseText.arg(QDir::toNativeSeparators(settings_.filePath())));
        }
        closed = true;
        if (syncRunner)
            syncRunner->closing();
    });
    return closed;
}

void TPrincipal::closeEvent(QCloseEvent* event) {
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Not quit(): that first asks every window to close, and an open
    // reminder answers a close as OK and stays, so the program went on
    // without its main window.
    QCoreApplication::exit(0);
}

} // namespace lembrix::app
