/*
 * Marks a group box with a dynamic property that hasClassicFrame reads back; a null or unmarked
 * widget gives false.
 */
#include "platform/ui/group_frame.h"

#include <QGroupBox>
#include <QVariant>

namespace lembrix::platform {

namespace {
const char* const kClassicFrame = "lembrixClassicFrame";
} // namespace

void setClassicFrame(QGroupBox* box) {
    box->setProperty(kClassicFrame, true);
}

bool hasClassicFrame(const QWidget* widget) {
    return widget != nullptr && widget->property(kClassicFrame).toBool();
}

} // namespace lembrix::platform
