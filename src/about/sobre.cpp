#include "about/sobre.h"

namespace lembrix::about {

TSobre::TSobre(QWidget* parent) : QDialog(parent) { setObjectName("Sobre"); }

} // namespace lembrix::about
