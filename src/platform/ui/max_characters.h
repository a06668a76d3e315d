#pragma once
// Limits an edit to a number of characters, counting a character outside the
// 16-bit range (an emoji) as one, where the edit's own limit counts units.
class QLineEdit;

namespace lembrix::platform {

void setMaxCharacters(QLineEdit* edit, int characters);

} // namespace lembrix::platform
