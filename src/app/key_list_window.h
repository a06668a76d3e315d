#pragma once
// The key list (F1): every key of the main window and what it does, read from
// the window each time it is shown.
#include <QDialog>

class QTreeWidget;

namespace lembrix::app {

class KeyListWindow : public QDialog {
public:
    explicit KeyListWindow(QWidget* principal);

    // Fills the list from the main window's keys and shows it.
    void showKeys();

private:
    QTreeWidget* list_;
    QWidget* principal_;
};

} // namespace lembrix::app
