#pragma once
// "Sincronizar com o celular": the server, the account and the calendar the
// table is kept in step with, tested before they are kept; the password into
// the desktop's keyring.
#include "phone/sync_runner.h"
#include "phone/sync_settings.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace lembrix::platform {
class Application;
class Keyring;
} // namespace lembrix::platform

namespace lembrix::phone {

// What a "Testar" found: the calendars by name, and where new ones are made.
struct Found {
    RunOutcome::Kind kind = RunOutcome::Kind::Failed;
    QStringList names;
    QString home; // empty: none can be made
};
Found foundIn(int exitCode, const QString& output);

class SyncDialog : public QDialog {
public:
    using MakeProcess = std::function<std::unique_ptr<SyncProcess>()>;
    SyncDialog(platform::Application& app, SyncRunner& runner, platform::Keyring& keyring,
               QString windowsDirectory, QString tableDir, MakeProcess makeProcess,
               QWidget* parent = nullptr);
    ~SyncDialog() override;

    // Shows the setup kept (or the one a sync from the terminal left), in front.
    void showSetup();

    // The buttons' handlers.
    void testClick();
    void createClick();
    void saveClick();
    void syncNowClick();
    void stopClick();

    // What the dialog says last, for the person and the screen reader.
    QString message() const;
    // The runner's status changed: shown while the dialog is open.
    void runnerChanged();

private:
    void build();
    void fill(const SyncSetup& setup);
    SyncSetup typed() const;
    bool typedComplete();
    void ask(const QStringList& extra, std::function<void(const Found&)> then);
    void showFound(const Found& found);
    void say(const QString& text);
    void save();
    void writePasswordFile(const QByteArray& password);
    void removePasswordFile();
    void updateButtons();

    platform::Application& app_;
    SyncRunner& runner_;
    platform::Keyring& keyring_;
    SyncSettings settings_;
    QString windowsDirectory_;
    QString tableDir_;
    MakeProcess makeProcess_;
    std::unique_ptr<SyncProcess> asking_; // the "Testar" under way
    SyncSetup tested_;                    // what the last good test was for
    bool testedOk_ = false;
    bool saveAfterTest_ = false;
    bool offerNoKeyring_ = false; // the keyring did not answer: the two other ways are offered
    QString home_;

    QWidget* content_;
    QLabel* intro_;
    QLineEdit* address_;
    QLineEdit* user_;
    QLineEdit* password_;
    QPushButton* test_;
    QComboBox* calendar_;
    QPushButton* create_;
    QComboBox* howOften_;
    QWidget* noKeyring_;
    QRadioButton* askEachStart_;
    QRadioButton* useFile_;
    QLabel* message_;
    QPushButton* syncNow_;
    QPushButton* save_;
    QPushButton* stop_;
    QPushButton* close_;
};

} // namespace lembrix::phone
