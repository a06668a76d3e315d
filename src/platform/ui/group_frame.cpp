#include "platform/ui/group_frame.h"

#include <QGroupBox>

namespace lembrix::platform {

void setClassicFrame(QGroupBox* box) {
    box->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 7px; padding: 0px 1px; }"));
}

} // namespace lembrix::platform
