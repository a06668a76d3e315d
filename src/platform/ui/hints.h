#pragma once
// Hints: a short part (the tool tip) and a long part (the status bar),
// separated by the first vertical bar. A hint without a bar is both.
#include <QString>

class QWidget;
class QAction;

namespace lembrix::platform {

QString shortHint(const QString& hint);
QString longHint(const QString& hint);

// Gives a control its hint. Only toolbar buttons pass showToolTip: the rest of
// the main window shows no tool tips, their hints reach the status bar only.
void setHint(QWidget* control, const QString& hint, bool showToolTip = false);
void setHint(QAction* item, const QString& hint);
// The hint of the control, or of the nearest enclosing control that has one.
QString hintOf(const QWidget* control);
QString hintOf(const QAction* item);

} // namespace lembrix::platform
