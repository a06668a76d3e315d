#pragma once
// One two-way sync of the appointment table with a CalDAV calendar.
#include "sync/http.h"

#include <QDate>
#include <QTextStream>
#include <QUrl>
#include <chrono>

namespace lembrix::sync {

class Checkpoints;

struct SyncOptions {
    QString dir;
    QUrl url;
    QString calendar; // the calendar's name, when the account has several
    Credentials credentials;
    QDate from, to;           // the window in which repeating events give occurrences
    bool forceDelete = false; // go on though most of one side would be deleted
    // Past this the run stops where it is, as a cut run; the next goes on.
    std::chrono::seconds timeLimit{300};
};

// What a run did that its caller may tell the person apart from its report.
struct RunSummary {
    int conflicts = 0; // parts changed on both sides, where the server's version was kept
};

// Runs the sync, writing what it did and what it left alone to `out`.
// Returns 0, or 1 when the server refused a write (the rest went on).
// SyncError (and the table's own errors) when the run cannot go on; what was
// done before stays done and recorded. `checkpoints`, when given, is told of
// each point at which the run may be cut. `summary`, when given, is filled in
// as the run goes.
int runSync(const SyncOptions& options, QTextStream& out, Checkpoints* checkpoints = nullptr,
            RunSummary* summary = nullptr);

} // namespace lembrix::sync
