#pragma once
// A group box drawn the classic way, by the program's style (ProgramStyle): a
// thin frame over the whole box, with the caption sitting on its top line
// instead of above it, so that controls placed at fixed positions keep clear
// of the title.
class QGroupBox;
class QWidget;

namespace lembrix::platform {

void setClassicFrame(QGroupBox* box);
bool hasClassicFrame(const QWidget* widget);

} // namespace lembrix::platform
