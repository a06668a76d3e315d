#include "alarm/mensagem.h"

#include <QLabel>
#include <QPushButton>

namespace lembrix::alarm {

TMensagem::TMensagem(QWidget* parent) : QDialog(parent) {
    setObjectName("Mensagem");
    setWindowTitle("Compromisso");
    setFixedSize(379, 125);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    QFont arial("Arial");
    arial.setPixelSize(13);

    Titulo = new QLabel("Você tem o seguinte compromisso:", this);
    Titulo->setObjectName("Titulo");
    Titulo->setFont(arial);
    Titulo->move(40, 7);
    Titulo->adjustSize();
    msgtext = new QLabel(this);
    msgtext->setObjectName("msgtext");
    msgtext->setFont(arial);
    msgtext->move(48, 32);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(6, 35, 30, 36);
    Hora = new QLabel("Hora", this);
    Hora->setObjectName("Hora");
    Hora->move(0, 0);
    Hora->hide();
    OK = new QPushButton("&OK", this);
    OK->setObjectName("OK");
    OK->setGeometry(112, 93, 75, 25);
    OK->setDefault(true);
    SnoozeBut = new QPushButton("&Snooze", this);
    SnoozeBut->setObjectName("SnoozeBut");
    SnoozeBut->setGeometry(192, 94, 75, 25);
}

} // namespace lembrix::alarm
