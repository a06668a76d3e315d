#pragma once
// A group box drawn the classic way: a thin etched frame over the whole box,
// with the caption sitting on its top line instead of above it, so that
// controls placed at fixed positions keep clear of the title.
class QGroupBox;

namespace lembrix::platform {

void setClassicFrame(QGroupBox* box);

} // namespace lembrix::platform
