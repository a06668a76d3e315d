#pragma once
// The author's contact block and the product page, shown by the about dialog
// and written into the installed metainfo. The build sets them (CMakeLists.txt).
#include <QString>

namespace lembrix::about {

inline const QString kAuthor = QStringLiteral(LEMBRIX_AUTHOR);
inline const QString kAuthorEmail = QStringLiteral(LEMBRIX_AUTHOR_EMAIL);
inline const QString kAuthorHomePage = QStringLiteral(LEMBRIX_AUTHOR_HOME_PAGE);
inline const QString kProductPage = QStringLiteral(LEMBRIX_PRODUCT_PAGE); // with its scheme

} // namespace lembrix::about
