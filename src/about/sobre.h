#pragma once
// The about dialog: product name, version, the author's contact block and the
// product page, and the latest-version field reached only by the keyboard.
#include <QDialog>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QFrame;

namespace lembrix::platform {
class Application;
class Dialogs;
class Timer;
class Scheduler;
} // namespace lembrix::platform

namespace lembrix::about {

class TSobre : public QDialog {
public:
    TSobre(platform::Application& app, platform::Dialogs& dialogs, platform::Scheduler& scheduler,
           QWidget* parent = nullptr);
    ~TSobre() override;

    void OKButtonClick();
    void LastVerChange();

    QLabel* ProgramIcon;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label6;
    QLabel* ver;
    QFrame* Panel2;
    QPushButton* OKButton;
    QGroupBox* GroupBox1;
    QLabel* Label4;
    QLineEdit* Edit1;
    QLineEdit* Edit3;
    QLineEdit* Edit2;
    QPushButton* Upgrade;
    QFrame* Panel1;
    QLabel* Label3;
    QProgressBar* ProgressBar;
    QLineEdit* LastVer;
    std::unique_ptr<platform::Timer> Timer1;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildAuthorBlock();
    void buildPanels();
    // Sizes the captions and fields to their text; run at each showing, so
    // building the dialog at start measures no text.
    void fitToText();
    platform::Application& app_;
    platform::Dialogs& dialogs_;
};

} // namespace lembrix::about
