/*
 * Lets a person enter the sync server, account and calendar, tries them with a run of lembrix-db,
 * and keeps them only after a good answer. Typed fields become a SyncSetup through typed(); ask()
 * runs the tool, foundIn() reads its output, and showFound() updates the calendar list and, when
 * Save was what asked for the test, goes on to save(). save() stores the password first, then the
 * settings, then hands both to the runner, which syncs at once. testedOk_ joins these steps: a
 * good answer sets it and an edit to address, user or password clears it.
 */
#include "phone/sync_dialog.h"

#include "phone/sync_texts.h"
#include "platform/errors.h"
#include "platform/sys/keyring/keyring.h"
#include "platform/ui/application.h"
#include "platform/ui/title_bar.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lembrix::phone {

namespace {

// The least width in pixels; build() goes wider when the widest row needs it.
constexpr int kWidth = 480;

// The keyring key is made of user, host and port, so the path of the address plays no part: two
// addresses that differ only in path share one entry. port() is -1 when the address names none.
QString entryFor(const SyncSetup& s) {
    const QUrl url(s.url);
    return platform::syncPasswordEntry(s.user, url.host(), url.port());
}

// Makes a caption fit for a screen reader: "&Nome:" becomes "Nome".
QString plainText(const QString& withMnemonic) {
    QString t = withMnemonic;
    return t.remove('&').remove(':').trimmed();
}

// Plain http:// reaches this machine only: lembrix-db sends no password
// unencrypted to any other.
bool isThisMachine(const QString& host) {
    // QUrl gives an IPv6 host without its brackets, so "::1" is compared bare.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split('.');
    if (parts.size() != 4 || parts.front() != QLatin1String("127"))
        return false;
    for (const QString& part : parts) {
        bool number = false;
        // toUInt() runs first and sets number, which the second half then reads. "256" fails on
        // range; "abc" gives 0, passes the range and fails on number.
        if (part.toUInt(&number) > 255 || !number)
            return false;
    }
    return true;
}

// An interval of 0 means no timer in the runner, hence its own wording.
QString intervalText(int minutes) {
    return minutes == 0 ? texts::kOnlyWhenAsked : texts::kEveryMinutes.arg(minutes);
}

} // namespace

// Reads the tool's tab-separated lines: "home\t/cal/" gives the place for new calendars,
// "Trabalho\t/cal/t/" gives a name, and the "status: ok" line has no tab and is passed over. The
// kind comes from outcomeOf(), which weighs the exit code too. home stays set even when the run
// did not go well, because showFound() needs it to offer a first calendar after NoCalendar.
Found foundIn(int exitCode, const QString& output) {
    Found f;
    f.kind = outcomeOf(exitCode, output).kind;
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        if (line.left(tab) == QLatin1String("home"))
            f.home = line.mid(tab + 1);
        else
            f.names << line.left(tab);
    }
    // The calendars are believed only from a run that says it went well.
    if (f.kind != RunOutcome::Kind::Ok)
        f.names.clear();
    return f;
}

// settings_ is declared before windowsDirectory_ in the class and so is built first, while the
// parameter still holds its text; the move comes after. Changing the order of those two members
// would hand settings_ an empty directory.
SyncDialog::SyncDialog(platform::Application& app, SyncRunner& runner, platform::Keyring& keyring,
                       QString windowsDirectory, QString tableDir, MakeProcess makeProcess,
                       QWidget* parent)
    : QDialog(parent), app_(app), runner_(runner), keyring_(keyring), settings_(windowsDirectory),
      windowsDirectory_(std::move(windowsDirectory)), tableDir_(std::move(tableDir)),
      makeProcess_(std::move(makeProcess)) {
    setObjectName("SyncDialog");
    setWindowTitle(texts::kTitle);
    // CustomizeWindowHint drops the default title bar hints, so the window gets just those listed
    // here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    build();
    platform::keepTitleBarButtons(this);
}

// The callback given to asking_ captures this dialog. It is taken away before the members go, so a
// run that ends during destruction cannot call into widgets already gone.
SyncDialog::~SyncDialog() {
    if (asking_)
        asking_->onFinished = nullptr;
}

// Builds the widgets once, measures them with everything in place, and then fixes the window's
// size. A row added here has to come before the measuring near the end, or it gets no room.
void SyncDialog::build() {
    content_ = new QWidget(this);
    content_->setObjectName("SyncContent");
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(12, 12, 12, 12);

    intro_ = new QLabel(texts::kIntro, content_);
    intro_->setWordWrap(true);
    column->addWidget(intro_);

    auto* form = new QFormLayout;
    // Gives a widget its row: the buddy makes the caption's mnemonic move the focus to it, and the
    // accessible name is the caption without its marks.
    const auto field = [&](QWidget* w, const QString& caption, const char* name) {
        w->setObjectName(name);
        auto* label = new QLabel(caption, content_);
        label->setBuddy(w);
        w->setAccessibleName(plainText(caption));
        form->addRow(label, w);
    };
    address_ = new QLineEdit(content_);
    address_->setPlaceholderText(QStringLiteral("https://"));
    field(address_, texts::kAddress, "Address");
    user_ = new QLineEdit(content_);
    field(user_, texts::kUser, "User");
    password_ = new QLineEdit(content_);
    password_->setEchoMode(QLineEdit::Password);
    field(password_, texts::kPassword, "Password");
    test_ = new QPushButton(texts::kTest, content_);
    test_->setObjectName("Test");
    // In a QDialog an auto-default button takes over Enter when it has the focus. It is turned off
    // on the buttons here so that Enter in a field means Save, the one default button.
    test_->setAutoDefault(false);
    form->addRow(QString(), test_);

    auto* calendarRow = new QWidget(content_);
    auto* calendarLine = new QHBoxLayout(calendarRow);
    calendarLine->setContentsMargins(0, 0, 0, 0);
    calendar_ = new QComboBox(calendarRow);
    calendar_->setMinimumWidth(150);
    // Empty and disabled until fill() brings a kept calendar or a test brings a list.
    calendar_->setEnabled(false);
    create_ = new QPushButton(texts::kCreateCalendar, calendarRow);
    create_->setObjectName("CreateCalendar");
    create_->setAutoDefault(false);
    create_->setEnabled(false);
    calendarLine->addWidget(calendar_, 1);
    calendarLine->addWidget(create_);
    {
        // A list's name is what it shows; its label is read beside it.
        calendar_->setObjectName("Calendar");
        auto* label = new QLabel(texts::kCalendar, content_);
        label->setBuddy(calendar_);
        form->addRow(label, calendarRow);
    }
    howOften_ = new QComboBox(content_);
    howOften_->setObjectName("HowOften");
    // The minutes go in as item data; typed() and fill() work with that data and not with the text
    // shown.
    for (const int minutes : kIntervalChoices)
        howOften_->addItem(intervalText(minutes), minutes);
    {
        auto* label = new QLabel(texts::kHowOften, content_);
        label->setBuddy(howOften_);
        form->addRow(label, howOften_);
    }
    column->addLayout(form);

    // Where no keyring answers: the two other ways, offered in its place.
    noKeyring_ = new QWidget(content_);
    noKeyring_->setObjectName("NoKeyring");
    auto* ways = new QVBoxLayout(noKeyring_);
    ways->setContentsMargins(0, 0, 0, 0);
    askEachStart_ = new QRadioButton(texts::kAskEachStart, noKeyring_);
    askEachStart_->setObjectName("AskEachStart");
    useFile_ = new QRadioButton(texts::kUseFile, noKeyring_);
    useFile_->setObjectName("UseFile");
    ways->addWidget(askEachStart_);
    ways->addWidget(useFile_);
    QSizePolicy keepRoom = noKeyring_->sizePolicy();
    // Keeps the room of the two radio buttons while they are hidden, so the fixed window need not
    // grow when save() has to show them.
    keepRoom.setRetainSizeWhenHidden(true);
    noKeyring_->setSizePolicy(keepRoom);
    column->addWidget(noKeyring_);

    message_ = new QLabel(content_);
    message_->setObjectName("Message");
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for three lines from the start, since the messages vary in length and the window cannot
    // grow.
    message_->setMinimumHeight(message_->fontMetrics().lineSpacing() * 3);
    message_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    message_->setFocusPolicy(Qt::NoFocus);
    column->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    syncNow_ = new QPushButton(texts::kSyncNow, content_);
    syncNow_->setObjectName("SyncNow");
    save_ = new QPushButton(texts::kSave, content_);
    save_->setObjectName("Save");
    stop_ = new QPushButton(texts::kStop, content_);
    stop_->setObjectName("Stop");
    close_ = new QPushButton(texts::kClose, content_);
    close_->setObjectName("Close");
    for (QPushButton* b : {syncNow_, save_, stop_, close_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    save_->setDefault(true);
    column->addLayout(buttons);

    // As wide as its widest row needs (the desktop's font decides), at least
    // kWidth, and as high as its wrapped texts then need; fixed from then on.
    const int width = std::max(kWidth, content_->minimumSizeHint().width());
    // A wrapped label's height depends on its width, so the width is settled first and the height
    // asked for it. The radio buttons are hidden only after this, once they have been measured.
    content_->resize(width, column->hasHeightForWidth() ? column->heightForWidth(width)
                                                        : content_->sizeHint().height());
    noKeyring_->hide();
    setFixedSize(content_->size());

    // Wires a click to a handler through app_.guard(), so the handlers run under the application's
    // guard and not bare in Qt's event loop.
    const auto on = [this](QPushButton* b, void (SyncDialog::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { app_.guard([this, handler] { (this->*handler)(); }); });
    };
    on(test_, &SyncDialog::testClick);
    on(create_, &SyncDialog::createClick);
    on(save_, &SyncDialog::saveClick);
    on(syncNow_, &SyncDialog::syncNowClick);
    on(stop_, &SyncDialog::stopClick);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    // What was tested no longer holds once the address, the user or the password change.
    for (QLineEdit* e : {address_, user_, password_})
        connect(e, &QLineEdit::textEdited, this, [this] { testedOk_ = false; });
}

// Fills the dialog afresh on each call, so text typed earlier and not saved is replaced. The kept
// setup comes first and the terminal's is looked at only without one. fill() goes before say() and
// updateButtons(), and the focus goes to the password only when that is what the runner lacks and
// there is an address.
void SyncDialog::showSetup() {
    SyncSetup kept = settings_.read();
    if (!kept.configured())
        kept = SyncSettings::fromTerminal(tableDir_, windowsDirectory_);
    fill(kept);
    // A setup whose password is not in the keyring was made with the two other ways on offer, so
    // they are shown again with the kept choice marked.
    offerNoKeyring_ = kept.configured() && kept.password != PasswordKept::Keyring;
    noKeyring_->setVisible(offerNoKeyring_);
    askEachStart_->setChecked(kept.password == PasswordKept::Memory);
    useFile_->setChecked(kept.password == PasswordKept::File);
    if (runner_.needsPassword())
        say(texts::kAskPassword);
    else
        say(runner_.statusText());
    updateButtons();
    show();
    raise();
    activateWindow();
    (address_->text().isEmpty() || !runner_.needsPassword() ? address_ : password_)->setFocus();
}

// Puts a setup in the fields and forgets the last test. The password field is left empty:
// typedComplete() accepts that while a stored one still applies. The calendar list holds just the
// kept name until a test brings the others.
void SyncDialog::fill(const SyncSetup& s) {
    address_->setText(s.url);
    user_->setText(s.user);
    password_->clear();
    calendar_->clear();
    if (!s.calendar.isEmpty())
        calendar_->addItem(s.calendar);
    calendar_->setEnabled(calendar_->count() > 0);
    create_->setEnabled(false);
    const int at = howOften_->findData(s.interval);
    // An interval that is not among the choices falls back to the second one.
    howOften_->setCurrentIndex(at < 0 ? 1 : at);
    testedOk_ = false;
    home_.clear();
}

// The setup as the fields stand now, trimmed. Without the other ways on offer the password belongs
// in the keyring; with them, an unmarked "ask each start" counts as the file, so save() has to
// check that one of the two is marked before it trusts this.
SyncSetup SyncDialog::typed() const {
    SyncSetup s;
    s.url = address_->text().trimmed();
    s.user = user_->text().trimmed();
    s.calendar = calendar_->currentText();
    s.interval = howOften_->currentData().toInt();
    s.password = !offerNoKeyring_             ? PasswordKept::Keyring
                 : askEachStart_->isChecked() ? PasswordKept::Memory
                                              : PasswordKept::File;
    return s;
}

// Whether the fields are enough to reach the server; says what is missing.
bool SyncDialog::typedComplete() {
    const QUrl url(address_->text().trimmed(), QUrl::StrictMode);
    const bool secure = url.scheme() == QLatin1String("https");
    const bool local = url.scheme() == QLatin1String("http") && isThisMachine(url.host());
    if (!url.isValid() || url.host().isEmpty() || (!secure && !local)) {
        say(texts::kNeedAddress);
        address_->setFocus();
        return false;
    }
    // An empty password field is enough only while a stored password fits: the same address and
    // user as the kept setup, and not one held in memory, which the dialog cannot get back.
    // Changing the user from "ana" to "rui" therefore asks for the password again.
    const SyncSetup kept = settings_.read();
    const bool passwordKept = kept.configured() && kept.password != PasswordKept::Memory &&
                              kept.url == typed().url && kept.user == typed().user;
    if (user_->text().trimmed().isEmpty() || (password_->text().isEmpty() && !passwordKept)) {
        say(texts::kNeedUser);
        (user_->text().trimmed().isEmpty() ? user_ : password_)->setFocus();
        return false;
    }
    return true;
}

// Starts one "calendars" run and returns at once; the answer reaches then() later, from the
// process's callback. Callers check typedComplete() first, so an empty password here means a
// stored one is to be used. A typed password goes by standard input, since arguments can be seen
// in the process list.
void SyncDialog::ask(const QStringList& extra, std::function<void(const Found&)> then) {
    const SyncSetup s = typed();
    QStringList arguments{QStringLiteral("calendars"), s.url, QStringLiteral("--status"),
                          QStringLiteral("--user"), s.user};
    QByteArray input;
    if (!password_->text().isEmpty()) {
        arguments << QStringLiteral("--password-stdin");
        // The kept setup, not the radio buttons, decides the branch after this one: the file holds
        // the password of what was saved, whatever is marked now. With neither option the tool is
        // left to find the password itself.
        input = password_->text().toUtf8() + '\n';
    } else if (settings_.read().password == PasswordKept::File) {
        arguments << QStringLiteral("--password-file")
                  << SyncSettings::passwordFilePath(windowsDirectory_);
    }
    arguments << extra;
    asking_ = makeProcess_();
    // The button comes back before then() runs, so it is usable again whatever the answer leads
    // to.
    asking_->onFinished = [this, then = std::move(then)](int code, const QString& output) {
        app_.guard([&] {
            test_->setEnabled(true);
            then(foundIn(code, output));
        });
    };
    test_->setEnabled(false);
    say(texts::kTesting);
    asking_->start(arguments, input);
    input.fill('\0');
}

// Also the way Save gets its test; saveAfterTest_ tells showFound() which of the two asked.
void SyncDialog::testClick() {
    if (!typedComplete())
        return;
    ask({}, [this](const Found& f) { showFound(f); });
}

void SyncDialog::createClick() {
    if (!typedComplete())
        return;
    // The created calendar comes back in the list of the same run. showFound() fills that list and
    // keeps the earlier selection, so the new one is selected after it, and kCreated then replaces
    // its message.
    ask({QStringLiteral("--create"), texts::kNewCalendarName}, [this](const Found& f) {
        showFound(f);
        if (f.kind == RunOutcome::Kind::Ok) {
            calendar_->setCurrentIndex(std::max(0, calendar_->findText(texts::kNewCalendarName)));
            say(texts::kCreated);
        }
    });
}

// The end of every test, good or bad. A failure leaves the list as it was, except NoCalendar,
// which empties it because the server has answered that there is none.
void SyncDialog::showFound(const Found& f) {
    using Kind = RunOutcome::Kind;
    const QString before = calendar_->currentText();
    home_ = f.home;
    // Offered when the server told where calendars go and ours is not there yet. After a failed
    // run names is empty, so home alone decides.
    create_->setEnabled(!home_.isEmpty() && !f.names.contains(texts::kNewCalendarName));
    testedOk_ = f.kind == Kind::Ok;
    if (testedOk_) {
        calendar_->clear();
        calendar_->addItems(f.names);
        // Keeps the choice across the refill: with "Casa" and "Trabalho" found, an earlier
        // "Trabalho" gives index 1; a name no longer there gives -1, raised to 0, the first.
        calendar_->setCurrentIndex(std::max(0, calendar_->findText(before)));
        calendar_->setEnabled(true);
    }
    switch (f.kind) {
    case Kind::Ok:
        say(texts::kFound);
        break;
    case Kind::HostNotFound:
        say(texts::kHostNotFound);
        break;
    case Kind::Certificate:
        say(texts::kCertificate);
        break;
    case Kind::Unauthorized:
        say(texts::kUnauthorized);
        break;
    case Kind::NoCalendar:
        calendar_->clear();
        calendar_->setEnabled(false);
        say(home_.isEmpty() ? texts::kNoCalendar : texts::kNoCalendarCreate);
        break;
    case Kind::Unreachable:
        say(texts::kUnreachable);
        break;
    default:
        say(texts::kFailed);
        break;
    }
    // The flag is cleared whatever the outcome. Otherwise a Save whose test failed would save by
    // itself after some later test.
    if (std::exchange(saveAfterTest_, false) && testedOk_)
        save();
    else if (f.kind == Kind::Ok)
        calendar_->setFocus();
}

void SyncDialog::saveClick() {
    if (!typedComplete())
        return;
    // Nothing untested is saved. The test ends after this handler has returned, so the flag
    // carries the wish to save to showFound().
    if (!testedOk_) {
        saveAfterTest_ = true;
        testClick();
        return;
    }
    save();
}

// Expects complete and tested fields. The password is stored before the settings are written, so a
// failure there leaves no settings pointing to a password that was never stored. The old password
// is removed only after both went well, and the runner comes last because setUp() starts a run
// that may need what was just stored.
void SyncDialog::save() {
    SyncSetup s = typed();
    if (s.calendar.isEmpty()) {
        say(texts::kNeedCalendar);
        return;
    }
    // typed() reports the file when neither way is marked, so the choice is checked on the buttons
    // themselves.
    if (offerNoKeyring_ && !askEachStart_->isChecked() && !useFile_->isChecked()) {
        say(texts::kNoKeyring);
        askEachStart_->setFocus();
        return;
    }
    QByteArray password = password_->text().toUtf8();
    // Read before the write below replaces it; the clean-up needs to know where the earlier
    // password was.
    const SyncSetup before = settings_.read();
    try {
        // An empty field means the entry already in the keyring stays as it is, so nothing is
        // written over it.
        if (s.password == PasswordKept::Keyring && !password.isEmpty() &&
            keyring_.write(entryFor(s), password) != platform::Keyring::Result::Ok) {
            // Nothing is kept: the person chooses one of the two other ways first.
            offerNoKeyring_ = true;
            noKeyring_->show();
            say(texts::kNoKeyring);
            askEachStart_->setFocus();
            password.fill('\0');
            return;
        }
        if (s.password == PasswordKept::File && !password.isEmpty())
            writePasswordFile(password);
        settings_.write(s);
    } catch (const Error& e) {
        password.fill('\0');
        say(texts::kNotSaved.arg(e.message()));
        return;
    }
    // What the earlier setup kept elsewhere is not left behind.
    if (before.configured() && before.password == PasswordKept::File &&
        s.password != PasswordKept::File)
        removePasswordFile();
    // Removed only if the password moved elsewhere or the key changed. With the same user, host
    // and port the key is the one just written, and removing it would lose the new password.
    if (before.configured() && before.password == PasswordKept::Keyring &&
        (s.password != PasswordKept::Keyring || entryFor(before) != entryFor(s)))
        keyring_.remove(entryFor(before));
    runner_.setUp(s, password);
    password.fill('\0');
    // Clearing by code does not emit textEdited, so testedOk_ stays true and another Save, for a
    // new interval say, needs no new test.
    password_->clear();
    say(texts::kSaved);
    updateButtons();
}

void SyncDialog::syncNowClick() {
    if (!runner_.active())
        return;
    // With a run under way this only asks for another after it. The text shown next can still be
    // the last result, since the runner keeps that in view while it works.
    runner_.runNow();
    say(runner_.statusText());
}

// Undoes a setup made here or at the terminal. Where the password is kept is read from the
// settings, so both removals come before forget(). The empty setup then makes the runner drop its
// timers and its status.
void SyncDialog::stopClick() {
    SyncSetup kept = settings_.read();
    if (!kept.configured())
        kept = SyncSettings::fromTerminal(tableDir_, windowsDirectory_);
    if (!kept.user.isEmpty())
        keyring_.remove(entryFor(kept));
    if (settings_.read().password == PasswordKept::File)
        removePasswordFile();
    settings_.forget();
    runner_.setUp({});
    fill({});
    offerNoKeyring_ = false;
    noKeyring_->hide();
    say(texts::kStopped);
    updateButtons();
}

void SyncDialog::runnerChanged() {
    // "Testing" stays in view until the test answers; a background run that ends meanwhile does
    // not write over it.
    if (isVisible() && message_->text() != texts::kTesting)
        say(runner_.statusText());
}

void SyncDialog::say(const QString& text) {
    message_->setText(text);
    message_->setAccessibleName(text);
}

QString SyncDialog::message() const {
    return message_->text();
}

void SyncDialog::updateButtons() {
    const bool kept = settings_.read().configured();
    syncNow_->setEnabled(kept && runner_.active());
    // A sync set up at the terminal can be stopped from here too, even with nothing saved by the
    // dialog.
    stop_->setEnabled(kept ||
                      SyncSettings::fromTerminal(tableDir_, windowsDirectory_).configured());
}

// The sync's password file, as the systemd timer reads it: readable by the
// person alone from its first byte, and whole or untouched.
void SyncDialog::writePasswordFile(const QByteArray& password) {
    // The line goes to a ".new" file beside the target and is renamed over it, so a reader finds
    // the old password or the new one, never half a line. Any failure ends in an IoError, which
    // save() turns into its "not saved" message.
    const QString path = SyncSettings::passwordFilePath(windowsDirectory_);
    const QString dir = QFileInfo(path).absolutePath();
    // mkdir makes one level only, so the parent has to be there. EEXIST is accepted because
    // another program may have made the directory since the check.
    if (!QFileInfo::exists(dir) && ::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 &&
        errno != EEXIST)
        throw IoError(
            QStringLiteral("%1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    // A leftover from an interrupted save is removed first; O_EXCL below would refuse to open over
    // it. Creating the file anew also makes sure that 0600 applies, since open() sets the mode
    // only on files it creates.
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".new"));
    ::unlink(temporary.constData());
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Takes the error as a value because unlink() may change errno before the message is made.
    const auto fail = [&](int error) {
        ::unlink(temporary.constData());
        throw IoError(
            QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    };
    if (fd < 0)
        fail(errno);
    const QByteArray line = password + '\n';
    // A short write counts as a failure. fsync comes before the rename, so the new name does not
    // stand for data that has not reached the disk.
    const bool written =
        ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
    // Kept before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!written)
        fail(error);
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        fail(errno);
}

void SyncDialog::removePasswordFile() {
    QFile::remove(SyncSettings::passwordFilePath(windowsDirectory_));
}

} // namespace lembrix::phone
