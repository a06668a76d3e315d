#pragma once
// The about dialog: product name, version and contact block.
#include <QDialog>

namespace lembrix::about {

class TSobre : public QDialog {
public:
    explicit TSobre(QWidget* parent = nullptr);
};

} // namespace lembrix::about
