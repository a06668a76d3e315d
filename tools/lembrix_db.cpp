// lembrix-db: creates, checks and lists the appointment table file, and brings
// appointments in and out as iCalendar or CSV, and keeps it in step with a
// CalDAV calendar.
#include "db_tool.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return lembrix::dbTool(app.arguments().mid(1));
}
