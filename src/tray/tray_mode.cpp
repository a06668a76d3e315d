/*
 * Moves the main window between the desktop and the notification area, and builds the buttons and
 * menus that ask for it. Hiding activates the tray icon and hides or minimises the form; reopening
 * deactivates the icon before the form comes back. Menu and button handlers run inside app_.guard
 * and pass choices on through callbacks the owner may set. The data of traystart, 0 until the
 * first paint and 1 after it, is shared by FormPaint, which decides on a minimised start, and
 * notificationAreaChanged, which brings a hidden form back to the taskbar when the area goes away.
 */
#include "tray/tray_mode.h"

#include "alarm/alarm_rules.h"
#include "phone/sync_texts.h"
#include "platform/ui/application.h"
#include "platform/ui/hints.h"
#include "platform/ui/pictures.h"
#include "platform/ui/tool_button.h"
#include "tray/tray_icon.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QLayout>
#include <QMenu>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace lembrix::tray {

namespace {
const QString kHidePicture = QStringLiteral(":/tray/hide.argb");   // image 8 of ImageList1
const QString kAboutPicture = QStringLiteral(":/tray/about.argb"); // image 6 of ImageList1
const QString kToolTip = QStringLiteral("Nuvo's Lembrix");
} // namespace

// The menus must exist before configureTrayIcon, which hands TrayPop to the icon. The tool bar may
// come first although its handlers use TrayPop2, because they read that pointer when they run, not
// when they are connected.
TrayMode::TrayMode(platform::Application& app, platform::Platform& platform, QWidget* form)
    : ImageList3(QSize(32, 32), {kNormalPicture, kProgramIcon}), app_(app), platform_(platform),
      form_(form) {
    // A default that ends the event loop with exit code 0; Fechar1Click calls whatever is held
    // here.
    terminate = [] { QCoreApplication::exit(0); };
    buildToolBar(form);
    buildMenus(form);
    configureTrayIcon(form);
}

TrayMode::~TrayMode() {
    // The handler captures this object, so the shell must drop it before the object goes; a later
    // change of availability would otherwise call into freed memory.
    platform_.shell.onAvailabilityChanged = nullptr;
}

void TrayMode::buildToolBar(QWidget* form) {
    ToolBar3 = new QToolBar(form);
    ToolBar3->setObjectName("ToolBar3");
    ToolBar3->setGeometry(508, 271, 91, 43);
    ToolBar3->setMovable(false);
    ToolBar3->setIconSize(QSize(32, 32));
    ToolBar3->setContentsMargins(0, 0, 0, 0);
    ToolBar3->layout()->setContentsMargins(0, 0, 0, 0);
    ToolBar3->layout()->setSpacing(0);
    ToolBar3->setAccessibleName("Programa");

    ToolButton8 = platform::toolButton("ToolButton8", platform::readPicture(kHidePicture),
                                       QSize(39, 38), QSize(32, 32), ToolBar3);
    ToolButton8->setContextMenuPolicy(Qt::CustomContextMenu);
    platform::setHint(ToolButton8,
                      "Esconder|Miniminiza o programa mostrando seu ícone ao lado do relógio. "
                      "Clique com o botão direito para mais opções.",
                      true);
    platform::setShortcut(ToolButton8, QKeySequence(Qt::CTRL | Qt::Key_H));
    // Stored on the button here and read back by menuKey below, where the QShortcut is made from
    // it.
    platform::setMenuKey(ToolButton8, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    ToolBar3->addWidget(ToolButton8);
    ToolBar3->addSeparator();

    ToolButton7 = platform::toolButton("ToolButton7", platform::readPicture(kAboutPicture),
                                       QSize(39, 38), QSize(32, 32), ToolBar3);
    platform::setHint(
        ToolButton7,
        "Sobre|Mostra informações sobre o programa, como versão e endereço na Internet", true);
    platform::setShortcut(ToolButton7, QKeySequence(Qt::SHIFT | Qt::Key_F1));
    ToolBar3->addWidget(ToolButton7);

    // The connections in this class have the form as their context, so they end with the form and
    // not with this object, which must therefore live as long as the form can deliver events.
    QObject::connect(ToolButton8, &QToolButton::clicked, form,
                     [this] { app_.guard([this] { ToolButton8Click(); }); });
    QObject::connect(ToolButton8, &QWidget::customContextMenuRequested, form,
                     [this](const QPoint& at) { TrayPop2->popup(ToolButton8->mapToGlobal(at)); });
    // The right-click menu from the keyboard, opened below the button.
    auto* menuKey = new QShortcut(platform::menuKey(ToolButton8), form);
    QObject::connect(menuKey, &QShortcut::activated, form, [this] {
        TrayPop2->popup(ToolButton8->mapToGlobal(QPoint(0, ToolButton8->height())));
    });
    QObject::connect(ToolButton7, &QToolButton::clicked, form, [this] {
        app_.guard([this] {
            // Tested at the click, so the callback may be set after construction; while it is
            // empty the button does nothing.
            if (ToolButton7Click)
                ToolButton7Click();
        });
    });
}

void TrayMode::buildMenus(QWidget* form) {
    TrayPop = new QMenu(form);
    TrayPop->setObjectName("TrayPop");
    Abrir1 = TrayPop->addAction("Abrir");
    Abrir1->setObjectName("Abrir1");
    QFont bold = Abrir1->font();
    bold.setBold(true);
    Abrir1->setFont(bold);
    TrayPop->setDefaultAction(Abrir1);
    TrayPop->addSeparator()->setObjectName("N1");
    PrxComp1 = TrayPop->addAction("Próximo Compromisso:");
    PrxComp1->setObjectName("PrxComp1");
    // Stays blank until setNextCaption fills it.
    NextPop = TrayPop->addAction(QString());
    NextPop->setObjectName("NextPop");
    TrayPop->addSeparator()->setObjectName("N2");
    SyncPop = TrayPop->addAction(phone::texts::kMenuItem);
    SyncPop->setObjectName("SyncPop");
    Fechar1 = TrayPop->addAction("Fechar");
    Fechar1->setObjectName("Fechar1");

    TrayPop2 = new QMenu(form);
    TrayPop2->setObjectName("TrayPop2");
    traystart = TrayPop2->addAction("Iniciar Minimizado");
    traystart->setObjectName("traystart");
    // A check item: a click inverts its mark (traystartClick).
    traystart->setCheckable(true);
    // 0 means the form has not been painted yet; FormPaint turns it to 1.
    traystart->setData(0);
    platform::setHint(traystart, "|Selecione esta opção caso queira que este programa seja "
                                 "inicializado já com o ícone na barra de tarefas");
    AvisarAntes = TrayPop2->addMenu("Avisar antes");
    AvisarAntes->setObjectName("AvisarAntes");
    platform::setHint(
        AvisarAntes->menuAction(),
        "|Avisa também alguns minutos antes de cada compromisso, além da hora marcada");
    SyncItem = TrayPop2->addAction(phone::texts::kMenuItem);
    SyncItem->setObjectName("SyncItem");
    platform::setHint(SyncItem, phone::texts::kMenuHint);
    // A QActionGroup is exclusive by default, so choosing one lead time unchecks the one before.
    auto* leads = new QActionGroup(AvisarAntes);
    for (const int minutes : alarm::kLeadChoices) {
        QAction* item = AvisarAntes->addAction(minutes == 0 ? QStringLiteral("Não")
                                                            : alarm::minutesText(minutes));
        item->setObjectName(QStringLiteral("AvisarAntes%1").arg(minutes));
        item->setCheckable(true);
        item->setData(minutes);
        leads->addAction(item);
        leadItems.push_back(item);
        // triggered comes from a choice in the menu, not from setChecked, so setLead can move the
        // mark without calling onLeadChosen.
        QObject::connect(item, &QAction::triggered, form, [this, minutes] {
            app_.guard([this, minutes] {
                if (onLeadChosen)
                    onLeadChosen(minutes);
            });
        });
    }
    setLead(0);
    app_.watchMenu(TrayPop);
    app_.watchMenu(TrayPop2);
    app_.watchMenu(AvisarAntes);

    QObject::connect(Abrir1, &QAction::triggered, form,
                     [this] { app_.guard([this] { TrayIconDblClick(); }); });
    QObject::connect(Fechar1, &QAction::triggered, form,
                     [this] { app_.guard([this] { Fechar1Click(); }); });
    for (QAction* item : {SyncPop, SyncItem})
        QObject::connect(item, &QAction::triggered, form, [this] {
            app_.guard([this] {
                if (onSyncChosen)
                    onSyncChosen();
            });
        });
    QObject::connect(NextPop, &QAction::triggered, form, [this] {
        app_.guard([this] {
            if (onNextChosen)
                onNextChosen();
        });
    });
}

// The designed settings of the icon, applied in their stored order.
void TrayMode::configureTrayIcon(QWidget* form) {
    TrayIcon = new TTrayIcon(form, app_, platform_.shell);
    TrayIcon->setObjectName("TrayIcon");
    TrayIcon->setActive(true);
    TrayIcon->setShowDesigning(false);
    ImageList3.getIcon(0, TrayIcon->Icon()); // read straight in: no shell call
    TrayIcon->setToolTip(kToolTip);
    TrayIcon->OnDblClick = [this](QObject*) { TrayIconDblClick(); };
    // Where the host never reports a double click, a click does its work.
    TrayIcon->OnClick = [this](QObject*) {
        if (!platform_.shell.reportsDoubleClicks())
            TrayIconDblClick();
    };
    TrayIcon->PopupMenu = TrayPop;
    platform_.shell.onAvailabilityChanged = [this] {
        app_.guard([this] { notificationAreaChanged(); });
    };
}

// The icon is activated even when the form was only minimised, and MontaLegendaProximo, if set,
// runs last, with the icon already active.
void TrayMode::EscondeNaBandeja() {
    if (platform_.shell.available())
        form_->hide();
    else
        minimise(); // the taskbar keeps it where no tray would show its icon
    TrayIcon->setActive(true);
    if (MontaLegendaProximo)
        MontaLegendaProximo();
}

void TrayMode::TrayIconDblClick() {
    TrayIcon->setActive(false);
    // Clears the minimised bit alone, before show(): a form that was maximised and minimised comes
    // back maximised.
    form_->setWindowState(form_->windowState() & ~Qt::WindowMinimized);
    form_->show();
    form_->raise();
    form_->activateWindow();
}

void TrayMode::notificationAreaChanged() {
    const bool painted = traystart->data().toInt() == 1;
    // With the area gone, a hidden form would have neither window nor icon to reach it by. Before
    // the first paint a hidden form may simply not have been shown yet, so it is left alone. When
    // the area returns, nothing is moved back.
    if (!platform_.shell.available() && painted && form_->isHidden())
        minimise();
}

void TrayMode::minimise() {
    // A shown window is mapped again with the iconic state in its hints: a
    // window manager reads those when it takes the window, while a request to
    // iconify one it has not taken yet (a busy desktop at start-up) is lost.
    if (form_->isVisible() && !form_->isMinimized())
        form_->hide();
    // Adds the bit to the present state, so a maximised form keeps that for TrayIconDblClick to
    // restore.
    form_->setWindowState(form_->windowState() | Qt::WindowMinimized);
    form_->show();
}

// Acts on the first paint alone: later paints find 1 in the data, so ticking the option while the
// program runs does not hide the form at the next repaint.
void TrayMode::FormPaint() {
    if (traystart->data().toInt() == 0 && traystart->isChecked() && startMinimisedApplies)
        EscondeNaBandeja();
    traystart->setData(1);
}

// The program name stays as the first line. It takes 14 characters and the line break one, which
// leaves 47 of the 62 in kToolTipLength for the status.
void TrayMode::setStatusLine(const QString& line) {
    TrayIcon->setToolTip(line.isEmpty() ? kToolTip : kToolTip + '\n' + line);
}

void TrayMode::setNextCaption(const QString& caption) {
    NextPop->setText(caption);
}

bool TrayMode::startInTray() const {
    return traystart->isChecked();
}

// Counts for this run if set before the first paint.
void TrayMode::setStartInTray(bool on) {
    traystart->setChecked(on);
}

// Compares each item's stored minutes; a value that is not among the choices leaves every item
// unchecked.
void TrayMode::setLead(int minutes) {
    for (QAction* item : leadItems)
        item->setChecked(item->data().toInt() == minutes);
}

// Calls without a test, so terminate must always hold something callable.
void TrayMode::Fechar1Click() {
    terminate();
}

// Indexes follow the constructor's list: 0 is kNormalPicture, 1 is kProgramIcon. setIcon copies
// the picture, so the local icon may end with this call.
void TrayMode::setTrayImage(int imageIndex) {
    platform::Icon icon;
    ImageList3.getIcon(imageIndex, icon);
    TrayIcon->setIcon(&icon);
}

} // namespace lembrix::tray
