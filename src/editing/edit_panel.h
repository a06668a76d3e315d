#pragma once
// The Add/Edit group: its toolbar, the entry panel and the hidden bound edits.
#include "platform/db/cursor.h"
#include "platform/platform.h"
#include "store/agenda.h"

#include <QDate>
#include <QString>
#include <functional>

class QDateEdit;
class QKeySequence;
class QGroupBox;
class QLabel;
class QToolBar;
class QToolButton;
class QWidget;

namespace lembrix::platform {
class Application;
class DBEdit;
class TimeMaskEdit;
class TypedDateEdit;
} // namespace lembrix::platform

namespace lembrix::editing {

class EditPanel {
public:
    EditPanel(platform::Application& app, platform::Platform& platform, store::Agenda& agenda,
              QWidget* form);

    void SpeedButton4Click(); // New
    void SpeedButton5Click(); // Edit
    void SpeedButton7Click(); // Cancel
    void SpeedButton3Click(); // Save
    void SpeedButton6Click(); // Delete
    void HoraChange();
    void GroupBox1Click();
    void HoraEditEnter();
    void HoraEditExit();
    void DataPicEnter();
    void DataPicExit();
    void DescEditEnter();
    void DescEditExit();
    // The table's step before a return to browsing. Asked for by New, it
    // drops a new record that has only its description (no date and time
    // yet), never stored. Anything else (another day, another row) leaves the
    // record being added or edited unsaved, as Cancel does, and says so.
    void leaveRecord();
    void dropIncompleteNewRecord();

    // What the panel uses of the day view and the main window, wired by TPrincipal.
    QLabel* Selecionado = nullptr;
    std::function<void(const QDate&)> MudaCalendario;
    std::function<void()> showSelectedDay;
    std::function<void(const QString&)> setStatus;
    // After Delete removed an appointment: the next appointment may be gone.
    std::function<void()> afterDelete;
    // Before Save: the table file back at its path if it was taken away;
    // false when it could not be, and the save waits.
    std::function<bool()> keepTable;

    QGroupBox* GroupBox1;
    QToolBar* ToolBar1;
    QToolButton* ToolButton4; // New
    QToolButton* ToolButton3; // Edit
    QToolButton* ToolButton1; // Cancel
    QToolButton* PostBut;     // Save
    QToolButton* ToolButton5; // Delete
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QWidget* Panel1;
    QDateEdit* DataPic;
    platform::TimeMaskEdit* HoraEdit;
    platform::DBEdit* DescEdit;
    platform::DBEdit* Data;
    platform::DBEdit* DataKey;
    platform::DBEdit* Hora;

private:
    void buildToolBar();
    void buildPanel();
    void buildDropDown();
    void bindHandlers();
    QToolButton* addButton(const char* name, const QString& picture, const QString& hint,
                           const QKeySequence& key, void (EditPanel::*handler)());
    void labelFields();
    QDate selectedDate() const;
    void status(const QString& text);

    platform::Application& app_;
    platform::Platform& platform_;
    store::Agenda& agenda_;
    db::Cursor& table_;
    platform::TypedDateEdit* typedDate_; // DataPic
    bool opening_ = false;               // New is ending the record pending
};

} // namespace lembrix::editing
