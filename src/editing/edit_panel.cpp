#include "editing/edit_panel.h"

#include "platform/ui/application.h"
#include "platform/ui/data_controls.h"
#include "platform/ui/hints.h"
#include "store/compromisso_table.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

namespace lembrix::editing {

EditPanel::EditPanel(platform::Application& app, platform::Platform& platform, db::Cursor& table,
                     QWidget* form)
    : app_(app), platform_(platform), table_(table) {
    GroupBox1 = new QGroupBox("Adicionar/Editar ", form);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(7, 167, 358, 143);

    ToolBar1 = new QToolBar(GroupBox1);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setGeometry(52, 12, 245, 50);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setMovable(false);
    ToolButton4 = addButton("ToolButton4", "Novo|Adiciona um novo registro");
    ToolButton3 = addButton("ToolButton3", "Editar|Edita o registro atual");
    ToolButton1 = addButton("ToolButton1", "Cancelar|Cancela as alterações realizadas");
    PostBut = addButton("PostBut", "Gravar|Grava as informações digitadas");
    ToolButton5 = addButton("ToolButton5", "Excluir|Apaga o registro selecinado");

    Label1 = new QLabel("Data:", GroupBox1);
    Label1->move(32, 67);
    Label2 = new QLabel("Hora:", GroupBox1);
    Label2->move(32, 94);
    Label3 = new QLabel("Descrição:", GroupBox1);
    Label3->move(8, 121);

    Panel1 = new QWidget(GroupBox1);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(64, 60, 289, 79);
    Panel1->setEnabled(false);

    DataPic = new QDateEdit(Panel1);
    DataPic->setObjectName("DataPic");
    DataPic->setGeometry(0, 2, 77, 21);
    DataPic->setCalendarPopup(true);
    DataPic->setDisplayFormat("dd/MM/yyyy");
    DataPic->setDate(platform.clock.now().date());

    HoraEdit = new QLineEdit(Panel1);
    HoraEdit->setObjectName("HoraEdit");
    HoraEdit->setGeometry(0, 29, 34, 21);

    DescEdit = new platform::DBEdit(app, table, store::field::Descricao, Panel1);
    DescEdit->setObjectName("DescEdit");
    DescEdit->setGeometry(0, 56, 289, 21);
    DescEdit->setMaxLength(100);

    Data = new platform::DBEdit(app, table, store::field::Data, Panel1);
    Data->setObjectName("Data");
    Data->setGeometry(87, 2, 77, 21);
    DataKey = new platform::DBEdit(app, table, store::field::DataKey, Panel1);
    DataKey->setObjectName("DataKey");
    DataKey->setGeometry(183, 2, 77, 21);
    Hora = new platform::DBEdit(app, table, store::field::Hora, Panel1);
    Hora->setObjectName("Hora");
    Hora->setGeometry(87, 29, 77, 21);
    for (QWidget* hidden : {static_cast<QWidget*>(Data), static_cast<QWidget*>(DataKey),
                            static_cast<QWidget*>(Hora)}) {
        hidden->setFocusPolicy(Qt::NoFocus);
        hidden->hide();
    }
}

QToolButton* EditPanel::addButton(const char* name, const QString& hint) {
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(name);
    button->setFixedSize(46, 40);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    platform::setHint(button, hint, true);
    ToolBar1->addWidget(button);
    return button;
}

} // namespace lembrix::editing
