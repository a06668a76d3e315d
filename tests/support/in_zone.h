#pragma once
// A time zone of this process for the length of one test.
#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace lembrix::testing {

class InZone {
public:
    explicit InZone(const char* zone) : was_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~InZone() {
        qputenv("TZ", was_);
        tzset();
    }
    InZone(const InZone&) = delete;
    InZone& operator=(const InZone&) = delete;

private:
    QByteArray was_;
};

} // namespace lembrix::testing
