#pragma once
// The keys that open a date field's drop-down calendar, as on every
// drop-down field: F4 and Alt+Down. They open it and change no day; its
// calendar then has the keyboard.

class QDateTimeEdit;

namespace lembrix::platform {

void openDropDownWithKeys(QDateTimeEdit* field);

// Opens the field's drop-down calendar as a click on its arrow does, and
// gives it the keyboard.
void openDropDown(QDateTimeEdit* field);

} // namespace lembrix::platform
