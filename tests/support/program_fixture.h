#pragma once
// Builds the whole program, all three windows, on a temp Windows directory and
// a temp table, at a chosen virtual moment.
#include "app/principal.h"
#include "app/program.h"
#include "support/fake_platform.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace lembrix::testing {

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest();
    ~ProgramTest() override;

    // The settings file the program will read, written before start().
    void writeSettings(const QByteArray& contents);
    QString settingsPath() const;
    QByteArray settingsBytes() const;
    // Adds an appointment straight into the table file, as another program would.
    void addAppointment(const QString& day, const QString& time, const QString& description);

    // Ends the running program and empties the table directory, with a new
    // empty table in it unless withTable is false; the boxes shown are forgotten.
    void restartOnEmptyTable(bool withTable = true);

    // Creates the program at the given moment and shows its main window.
    void start(const QDateTime& at = QDateTime(QDate(2024, 3, 5), QTime(14, 0)));
    void tick(qint64 ms = 1000) { fake->scheduler.advance(ms); }

    app::TPrincipal& principal() { return program->Principal(); }
    template <class T> T* find(const char* name) {
        return program->Principal().findChild<T*>(QString::fromLatin1(name));
    }
    const std::vector<RecordingDialogs::Box>& boxes() const { return fake->dialogs.boxes; }

    QTemporaryDir windowsDir;
    QTemporaryDir tableDir;
    std::unique_ptr<FakePlatform> fake;
    std::unique_ptr<app::Program> program;
};

} // namespace lembrix::testing
