#pragma once
// The program speaks Brazilian Portuguese whatever the machine's locale: its
// own formats are built in (formats.h); this makes Qt's side follow, the
// locale that widgets format and name dates with and the texts Qt draws
// itself (context menus, the drop-down calendar, dialog buttons).

namespace lembrix::platform {

inline constexpr const char* kQtTranslations = "qtbase_pt_BR";

// Sets the Brazilian locale as the default and installs Qt's own Brazilian
// translations. Call once, after the application object exists and before
// the first widget. Answers whether the translations were found (Debian
// qt6-translations-l10n); without them Qt's own texts stay in English.
bool speakPortuguese();

} // namespace lembrix::platform
