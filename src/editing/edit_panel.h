#pragma once
// The Add/Edit group: its toolbar, the entry panel and the hidden bound edits.
#include "platform/db/cursor.h"
#include "platform/platform.h"

class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class QWidget;

namespace lembrix::platform {
class Application;
class DBEdit;
} // namespace lembrix::platform

namespace lembrix::editing {

class EditPanel {
public:
    EditPanel(platform::Application& app, platform::Platform& platform, db::Cursor& table,
              QWidget* form);

    QGroupBox* GroupBox1;
    QToolBar* ToolBar1;
    QToolButton* ToolButton4;  // New
    QToolButton* ToolButton3;  // Edit
    QToolButton* ToolButton1;  // Cancel
    QToolButton* PostBut;      // Save
    QToolButton* ToolButton5;  // Delete
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QWidget* Panel1;
    QDateEdit* DataPic;
    QLineEdit* HoraEdit;
    platform::DBEdit* DescEdit;
    platform::DBEdit* Data;
    platform::DBEdit* DataKey;
    platform::DBEdit* Hora;

private:
    QToolButton* addButton(const char* name, const QString& hint);

    platform::Application& app_;
    platform::Platform& platform_;
    db::Cursor& table_;
};

} // namespace lembrix::editing
