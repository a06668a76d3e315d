#pragma once
#include "platform/ui/dialogs.h"

namespace lembrix::platform {

// Modal QMessageBox boxes, centred on the screen.
class MessageBoxes : public Dialogs {
public:
    explicit MessageBoxes(QString applicationTitle) : title_(std::move(applicationTitle)) {}
    void message(const QString& text) override;
    void error(const QString& text) override;
    void stop(const QString& text) override;

private:
    QString title_;
};

} // namespace lembrix::platform
