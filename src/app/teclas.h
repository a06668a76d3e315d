#pragma once
// The key list (F1): every key of the main window and what it does, read from
// the window each time it is shown.
#include <QDialog>

class QTreeWidget;

namespace lembrix::app {

class TTeclas : public QDialog {
public:
    explicit TTeclas(QWidget* principal);

    // Fills the list from the main window's keys and shows it.
    void showKeys();

    QTreeWidget* Lista;

private:
    QWidget* principal_;
};

} // namespace lembrix::app
