#pragma once
// The reminder dialog: a title, the appointment's description, OK and Snooze.
#include <QDialog>

class QLabel;
class QPushButton;

namespace lembrix::alarm {

class TMensagem : public QDialog {
public:
    explicit TMensagem(QWidget* parent = nullptr);

    QLabel* Titulo;
    QLabel* msgtext;
    QLabel* Image1;
    QLabel* Hora;
    QPushButton* OK;
    QPushButton* SnoozeBut;
};

} // namespace lembrix::alarm
