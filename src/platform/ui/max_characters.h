#pragma once
// Limits an edit to one line of a number of characters, counting a character
// outside the 16-bit range (an emoji) as one, where the edit's own limit
// counts units. What goes past the limit is cut from the end of what was just
// typed or pasted, and line breaks and other control characters become blanks.
#include <functional>

class QLineEdit;

namespace lembrix::platform {

// onCut runs after a change that lost characters past the limit.
void setMaxCharacters(QLineEdit* edit, int characters, std::function<void()> onCut = {});

} // namespace lembrix::platform
