#include "tray/tray_mode.h"

#include "platform/ui/application.h"
#include "platform/ui/hints.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace lembrix::tray {

TrayMode::TrayMode(platform::Application& app, platform::Platform& platform, QWidget* form)
    : app_(app), platform_(platform) {
    ToolBar3 = new QToolBar(form);
    ToolBar3->setObjectName("ToolBar3");
    ToolBar3->setGeometry(508, 271, 91, 43);
    ToolBar3->setMovable(false);
    ToolBar3->setIconSize(QSize(32, 32));

    ToolButton8 = new QToolButton(ToolBar3);
    ToolButton8->setObjectName("ToolButton8");
    ToolButton8->setFixedSize(39, 38);
    ToolButton8->setAutoRaise(true);
    ToolButton8->setFocusPolicy(Qt::NoFocus);
    platform::setHint(ToolButton8,
                      "Esconder|Miniminiza o programa mostrando seu ícone ao lado do relógio. "
                      "Clique com o botão direito para mais opções.",
                      true);
    ToolBar3->addWidget(ToolButton8);
    ToolBar3->addSeparator();

    ToolButton7 = new QToolButton(ToolBar3);
    ToolButton7->setObjectName("ToolButton7");
    ToolButton7->setFixedSize(39, 38);
    ToolButton7->setAutoRaise(true);
    ToolButton7->setFocusPolicy(Qt::NoFocus);
    platform::setHint(ToolButton7,
                      "Sobre|Mostra informações sobre o programa, como versão e endereço na Internet",
                      true);
    ToolBar3->addWidget(ToolButton7);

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
    NextPop = TrayPop->addAction(QString());
    NextPop->setObjectName("NextPop");
    TrayPop->addSeparator()->setObjectName("N2");
    Fechar1 = TrayPop->addAction("Fechar");
    Fechar1->setObjectName("Fechar1");

    TrayPop2 = new QMenu(form);
    TrayPop2->setObjectName("TrayPop2");
    traystart = TrayPop2->addAction("Iniciar Minimizado");
    traystart->setObjectName("traystart");
    traystart->setCheckable(true);
    platform::setHint(traystart, "|Selecione esta opção caso queira que este programa seja "
                                 "inicializado já com o ícone na barra de tarefas");
    app.watchMenu(TrayPop);
    app.watchMenu(TrayPop2);
}

} // namespace lembrix::tray
