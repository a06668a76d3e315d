// The main window on a big table, offscreen and on a virtual clock: memory
// after start and after an hour of ticks, what an hour of ticks costs with
// and without a reminder ahead, the day switch and the save as a user
// triggers them (mouse clicks and keys on the named widgets), and the month
// change of PageUp/PageDown.
//   ui_figures TABLE_DIR   (the table is copied; the original stays as it is)
#include "alarm/alarm_group.h"
#include "app/principal.h"
#include "app/program.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/ui/month_calendar.h"

using namespace lembrix;

namespace {

long residentKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double medianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <class T> T* find(app::Program& p, const char* name) {
    return p.Principal().findChild<T*>(QString::fromLatin1(name));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_figures TABLE_DIR\n");
        return 2;
    }
    QTemporaryDir home;
    QFile::copy(QString::fromLocal8Bit(argv[1]) + "/lembrix.db", home.filePath("lembrix.db"));
    {
        QFile ini(home.filePath("lembrix.ini"));
        (void)ini.open(QIODevice::WriteOnly);
        ini.write("[Config]\nPath=" + home.path().toUtf8() + "\nTray=0\n");
    }
    testing::FakePlatform fake(home.path());
    fake.scheduler.setNow(QDateTime(QDate::currentDate(), QTime(7, 0)));
    app::Program program(fake.services);
    program.showMainWindow();
    QApplication::processEvents();

    const long afterStart = residentKiB();
    QElapsedTimer hour;
    hour.start();
    fake.scheduler.advance(3600LL * 1000);
    const double plainHourMs = hour.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    const long afterHour = residentKiB();
    // The second hour with a reminder ahead of fifteen minutes.
    program.Principal().alarmGroup->setLead(15);
    hour.restart();
    fake.scheduler.advance(3600LL * 1000);
    const double aheadHourMs = hour.nsecsElapsed() / 1e6;
    const long afterTwoHours = residentKiB();

    // Day switch: a click on a day cell, alternating between two days.
    auto* calendar = find<platform::MonthCalendar>(program, "Calendar1");
    const int today = calendar->day();
    const int other = today > 14 ? today - 7 : today + 7;
    std::vector<double> switches;
    for (int i = 0; i < 200; ++i) {
        const int day = i % 2 ? today : other;
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(calendar, Qt::LeftButton, {},
                          calendar->cellRect(calendar->cellOfDay(day)).center());
        QApplication::processEvents();
        switches.push_back(t.nsecsElapsed() / 1e6);
    }

    // Month change: PageDown and PageUp as the person presses them, each
    // press one rebuild of the day view on the other month.
    // The window's keys need it active.
    program.Principal().activateWindow();
    (void)QTest::qWaitForWindowActive(&program.Principal());
    std::vector<double> months;
    int lost = 0;
    for (int i = 0; i < 120; ++i) {
        const bool back = (i / 12) % 2 != 0;
        const QDate before = calendar->date();
        QElapsedTimer t;
        t.start();
        QTest::keyClick(&program.Principal(), back ? Qt::Key_PageUp : Qt::Key_PageDown);
        QApplication::processEvents();
        months.push_back(t.nsecsElapsed() / 1e6);
        if (calendar->date() != before.addMonths(back ? -1 : 1))
            ++lost;
    }

    // Save: New, a time and a description typed, Save; each on its own minute.
    auto* hora = find<QLineEdit>(program, "HoraEdit");
    auto* desc = find<QLineEdit>(program, "DescEdit");
    std::vector<double> saves;
    for (int i = 0; i < 60; ++i) {
        QTest::mouseClick(find<QToolButton>(program, "ToolButton4"), Qt::LeftButton);
        hora->setFocus();
        hora->setCursorPosition(0);
        for (int k = 0; k < 5; ++k)
            QTest::keyClick(hora, Qt::Key_Delete);
        hora->setCursorPosition(0);
        QTest::keyClicks(hora, QString("23%1").arg(i, 2, 10, QChar('0')));
        desc->setFocus();
        QTest::keyClicks(desc, QString("Reuniao %1").arg(i));
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(find<QToolButton>(program, "PostBut"), Qt::LeftButton);
        QApplication::processEvents();
        saves.push_back(t.nsecsElapsed() / 1e6);
    }
    const size_t boxes = fake.dialogs.boxes.size();

    std::printf("resident memory (offscreen):   %ld KiB after start, %ld KiB after 1 h of ticks, "
                "%ld KiB after 2 h\n",
                afterStart, afterHour, afterTwoHours);
    std::printf("an hour of ticks (3600):       %.0f ms, %.0f ms with a reminder ahead of 15 min\n",
                plainHourMs, aheadHourMs);
    std::printf("day switch (click on a day):   median %.2f ms, max %.2f ms over %zu clicks\n",
                medianMs(switches), *std::max_element(switches.begin(), switches.end()),
                switches.size());
    std::printf("month change (PageUp/Down):    median %.2f ms, max %.2f ms over %zu presses%s\n",
                medianMs(months), *std::max_element(months.begin(), months.end()), months.size(),
                lost ? " (presses lost!)" : "");
    std::printf("save (click on Gravar):        median %.2f ms, max %.2f ms over %zu saves%s\n",
                medianMs(saves), *std::max_element(saves.begin(), saves.end()), saves.size(),
                boxes ? " (some showed a message box!)" : "");
    return boxes || lost ? 1 : 0;
}
