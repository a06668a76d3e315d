#include "alarm/alarm_group.h"

#include "platform/ui/application.h"
#include "platform/ui/data_controls.h"
#include "platform/ui/hints.h"
#include "store/compromisso_table.h"

#include <QGroupBox>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

namespace lembrix::alarm {

AlarmGroup::AlarmGroup(platform::Application& app, platform::Platform& platform,
                       db::Cursor& tableAlarm, QWidget* form)
    : app_(app), platform_(platform), tableAlarm_(tableAlarm) {
    GroupBox3 = new QGroupBox("Alarme ", form);
    GroupBox3->setObjectName("GroupBox3");
    GroupBox3->setGeometry(368, 167, 228, 100);

    Label4 = new QLabel("Próximo Compromisso:", GroupBox3);
    Label4->setObjectName("Label4");
    Label4->move(8, 16);

    PanelAlarm = new QWidget(GroupBox3);
    PanelAlarm->setObjectName("PanelAlarm");
    PanelAlarm->setGeometry(7, 31, 215, 66);

    NextData = new platform::DBText(tableAlarm, store::field::Data, PanelAlarm);
    NextData->setObjectName("NextData");
    NextData->move(2, 1);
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

    ONOFF = new QToolButton(ToolBar2);
    ONOFF->setObjectName("ONOFF");
    ONOFF->setCheckable(true);
    ONOFF->setChecked(true);
    ONOFF->setFixedSize(28, 30);
    ONOFF->setAutoRaise(true);
    ONOFF->setFocusPolicy(Qt::NoFocus);
    platform::setHint(
        ONOFF, "Ligar/Desligar|Clique para alterar o status do alarme entre ligado e desligado", true);
    ToolBar2->addWidget(ONOFF);

    ToolButton6 = new QToolButton(ToolBar2);
    ToolButton6->setObjectName("ToolButton6");
    ToolButton6->setFixedSize(28, 30);
    ToolButton6->setAutoRaise(true);
    ToolButton6->setFocusPolicy(Qt::NoFocus);
    platform::setHint(ToolButton6,
                      "Atualizar|Recalcula o próximo compromisso manualmente, caso a data atual "
                      "tenha sido alterada.",
                      true);
    ToolBar2->addWidget(ToolButton6);
}

void AlarmGroup::RecalculaProximo(const QString& timeFormat) {
    const QDateTime now = platform_.clock.now();
    tableAlarm_.open();
    tableAlarm_.setKey();
    tableAlarm_.setFieldText(store::field::DataKey,
                             platform::formatDate(platform_.formats.shortDateFormat, now.date(),
                                                  platform_.formats));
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

} // namespace lembrix::alarm
