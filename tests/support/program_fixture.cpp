/*
 * Prepares a platform, a table and a settings file in temporary directories, but leaves the
 * program unstarted. Between construction and start a test may rewrite the settings or add
 * appointments, which the program then meets as existing files.
 */
#include "support/program_fixture.h"

#include "store/compromisso_table.h"
#include "support/records.h"

#include <QDir>
#include <QFile>

namespace lembrix::testing {

ProgramTest::ProgramTest() {
    fake = std::make_unique<FakePlatform>(windowsDir.path());
    store::createCompromissoTable(tableDir.path());
    // Out of the tray: widget tests that let the window paint need it shown.
    writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\nTray=0\n");
}

ProgramTest::~ProgramTest() {
    // The program ends first, while the platform it was built on still exists.
    program.reset();
}

QString ProgramTest::settingsPath() const {
    return windowsDir.filePath("lembrix.ini");
}

void ProgramTest::writeSettings(const QByteArray& contents) {
    // The old contents go entirely, so settings written by a test must name Path again if it wants
    // the table in tableDir.
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

QByteArray ProgramTest::settingsBytes() const {
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ProgramTest::addAppointment(const QString& day, const QString& time,
                                 const QString& description) {
    db::Cursor cursor(store::compromissoTable(), fake->services.formats);
    cursor.setDirectory(tableDir.path());
    cursor.open();
    test::addRecord(cursor, day, time, description);
}

void ProgramTest::restartOnEmptyTable(bool withTable) {
    program.reset();
    fake->dialogs.boxes.clear();
    // This removes the directory itself; it is made again under the same path, so Path in the
    // settings still holds.
    tableDir.remove();
    ASSERT_TRUE(QDir().mkpath(tableDir.path()));
    if (withTable)
        store::createCompromissoTable(tableDir.path());
}

void ProgramTest::start(const QDateTime& at) {
    // The clock is set first, so the program is already built at the chosen moment.
    fake->scheduler.setNow(at);
    program = std::make_unique<app::Program>(fake->services);
    program->showMainWindow();
}

} // namespace lembrix::testing
