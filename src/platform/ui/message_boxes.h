#pragma once
#include "platform/ui/dialogs.h"

#include <QFont>
#include <QPointer>
#include <QString>

class QMessageBox;

namespace lembrix::platform {

// QMessageBox boxes, centred on the screen, in the desktop's font: the
// application's font as it is when the boxes are made (start-up lends the
// application another font while it builds the windows, and may show a box
// meanwhile). All are modal but the notice.
class MessageBoxes : public Dialogs {
public:
    explicit MessageBoxes(QString applicationTitle);
    void message(const QString& text) override;
    void notice(const QString& text) override;
    void error(const QString& text) override;
    void stop(const QString& text) override;

private:
    void show(int icon, const QString& caption, const QString& text) const;

    QString title_;
    QFont font_;
    QPointer<QMessageBox> notice_; // open until answered
};

} // namespace lembrix::platform
