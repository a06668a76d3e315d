#pragma once
// The main window: its frame, clock and status bar, and the one place where
// the groups of controls are wired together.
#include "app/settings.h"
#include "platform/platform.h"
#include "store/agenda.h"

#include <QFont>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QStatusBar;

namespace lembrix::platform {
class Application;
}
namespace lembrix::calendar {
class DayView;
}
namespace lembrix::editing {
class EditPanel;
}
namespace lembrix::alarm {
class AlarmGroup;
class TMensagem;
} // namespace lembrix::alarm
namespace lembrix::tray {
class TrayMode;
}
namespace lembrix::phone {
class SyncDialog;
class SyncProcess;
class SyncRunner;
} // namespace lembrix::phone

namespace lembrix::app {

class KeyListWindow;

class TPrincipal : public QWidget {
public:
    // The font of the main window and of every control in it.
    static QFont windowFont();
    TPrincipal(platform::Application& app, platform::Platform& platform);
    ~TPrincipal() override;

    void FormCreate();
    // Writes the settings; a failure refuses the close and reaches MostraErro.
    bool FormClose();
    void Timer1Timer();
    // On the alarm tick, before the alarm check: saves by other programs are
    // searched and shown as after a save of our own.
    void noticeChangesElsewhere();
    // The table file no longer at its path: written back there (or kept
    // beside another table) and the person told. False when it could not be;
    // `fromSave` says so every time, the tick only once.
    bool keepTableAtPath(bool fromSave);
    // The reminder dialog, created after the main window.
    void attachMensagem(alarm::TMensagem& mensagem);
    // Starts keeping the table in step with the phone, when that is set up
    // and the table is open; again with what the settings say now.
    void startSync();
    // "Sincronizar com o celular…": its dialog, made the first time.
    void showSyncDialog();
    // One run of lembrix-db for the sync and its dialog.
    std::function<std::unique_ptr<phone::SyncProcess>()> makeSyncProcess;
    void MostraDica(const QString& hint);
    void MostraErro(const std::exception_ptr& failure);

    platform::Application& application() { return app_; }
    platform::Platform& services() { return platform_; }
    Settings& settings() { return settings_; }

    // The appointments: the day's list, the edits, the alarm's searches.
    store::Agenda agenda;
    std::unique_ptr<platform::Timer> Timer1;
    std::unique_ptr<platform::Timer> Timer2;
    std::unique_ptr<platform::Timer> SnoozeTimer;

    QLabel* DataHora;
    QLabel* HoraLabel;
    QStatusBar* Status;
    std::unique_ptr<calendar::DayView> dayView;
    std::unique_ptr<editing::EditPanel> editPanel;
    std::unique_ptr<alarm::AlarmGroup> alarmGroup;
    std::unique_ptr<tray::TrayMode> trayMode;
    KeyListWindow* keyList = nullptr;              // the key list, made at the first F1
    std::unique_ptr<phone::SyncRunner> syncRunner; // while the table is open
    phone::SyncDialog* syncDialog = nullptr;       // made at its first showing

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildFrame();
    void wireGroups();
    void setClockLabels(const QString& timeFormat);
    void clearStatus();
    void syncStatusChanged();
    // F6 and Shift+F6: the focus moves on (or back) through the window's
    // panes: the calendar, the grid, the alarm switch and, while a record is
    // added or edited, the panel's first field.
    void nextPane(int step);
    void showKeyList();

    platform::Application& app_;
    platform::Platform& platform_;
    Settings settings_;
    // Changes by other programs not yet taken in: the alarm search, the day view.
    bool alarmBehind_ = false;
    bool dayBehind_ = false;
    bool keeping_ = false;    // at work, or its box at Save is open
    bool keepFailed_ = false; // the tick has said so already
    QString startFailure_;    // why the table did not open at start, if it did not
    QMetaObject::Connection focusKeeper_;
    QString syncShown_; // the sync's line as the status bar last showed it
    std::unique_ptr<platform::Keyring> ownKeyring_;
};

} // namespace lembrix::app
