#pragma once
// How the table is kept in step with the phone's calendar: section [Sync] of
// lembrix.ini, beside the program's other settings. The password is never
// here: it is in the desktop's keyring, in memory, or in the sync's password
// file that the person chose.
#include "platform/sys/profile.h"

#include <QString>

namespace lembrix::phone {

// Where the password is kept.
enum class PasswordKept {
    Keyring, // the desktop's Secret Service
    Memory,  // asked at each start, held while the program runs
    File,    // the sync's password file, readable by the person alone
};

struct SyncSetup {
    QString url; // empty: no sync set up
    QString user;
    QString calendar;  // the calendar's name; empty when the address names one
    int interval = 15; // minutes between runs; 0: only when asked
    PasswordKept password = PasswordKept::Keyring;

    bool configured() const { return !url.isEmpty(); }
    bool operator==(const SyncSetup&) const = default;
};

// The choices of "how often", in minutes; 0 is "Só quando eu pedir".
inline constexpr int kIntervalChoices[] = {5, 15, 60, 0};

class SyncSettings {
public:
    explicit SyncSettings(const QString& windowsDirectory);

    // What [Sync] holds; not configured when it names no address. An interval
    // that is not one of the choices reads as 15.
    SyncSetup read() const;
    // Writes every key of [Sync]. IoError naming the file when it cannot be written.
    void write(const SyncSetup& setup);
    // Empties [Sync]: no sync is set up any more.
    void forget();

    // What a sync run from the terminal left for the table in `tableDir`: the
    // address and calendar the sync state keeps, the user from the timer's
    // settings when they name the same address. Not configured when the table
    // was never synced.
    static SyncSetup fromTerminal(const QString& tableDir, const QString& windowsDirectory);
    // The sync's password file, which the systemd timer reads too.
    static QString passwordFilePath(const QString& windowsDirectory);

private:
    platform::Profile profile_;
};

} // namespace lembrix::phone
