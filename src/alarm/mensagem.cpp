#include "alarm/mensagem.h"

#include "platform/ui/accessibility.h"
#include "platform/ui/application.h"
#include "platform/ui/fonts.h"
#include "platform/ui/hints.h"
#include "platform/ui/pictures.h"
#include "platform/ui/title_bar.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace lembrix::alarm {

namespace {
constexpr int kOKLeft = 112;
constexpr int kPreviewOKLeft = 152; // OK alone, in the middle
constexpr int kOKTop = 93;
constexpr int kSnoozeTop = 94;
constexpr int kHeight = 125;
constexpr int kQuietPollMs = 100;

// A key that answers a dialog and types no text: Return, Enter, Esc, Alt+O,
// Alt+S, or a modifier on its way to one of them.
bool deliberate(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return modifiers == Qt::NoModifier;
    case Qt::Key_O:
    case Qt::Key_S:
        return modifiers == Qt::AltModifier;
    default:
        return false;
    }
}
// The program's own icon, drawn for the main window and the tray, at this size.
const QString kProgramIcon = ":/tray/lembrix-icon30.argb";
} // namespace

TMensagem::TMensagem(platform::Application& app, platform::Platform& platform,
                     platform::Timer& snoozeTimer)
    : app_(app), platform_(platform), snoozeTimer_(snoozeTimer) {
    setObjectName("Mensagem");
    setWindowTitle("Compromisso");
    setFixedSize(379, 125);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    setModal(false);
    // Nothing typed in another window may answer it: it comes up without the
    // keyboard, which it takes once the person turns to it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A screen reader announces it as it comes up: its title, then its texts.
    platform::exposeAsAlert(this);
    setFont(platform::layoutFont("MS Sans Serif", 11));
    const QFont arial = platform::layoutFont("Arial", 13);

    Titulo = new QLabel("Você tem o seguinte compromisso:", this);
    Titulo->setObjectName("Titulo");
    Titulo->setFont(arial);
    Titulo->setTextFormat(Qt::PlainText);
    Titulo->move(40, 7); // sized to its font when shown: measuring loads the font
    msgtext = new QLabel(this);
    msgtext->setObjectName("msgtext");
    msgtext->setFont(arial);
    msgtext->setTextFormat(Qt::PlainText);
    msgtext->setWordWrap(false);
    msgtext->move(48, 32);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(6, 35, 30, 36);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setAccessibleName("Lembrete");
    if (QFile::exists(kProgramIcon))
        Image1->setPixmap(platform::readPicture(kProgramIcon).pixmap(QSize(30, 30)));
    Hora = new QLabel("Hora", this);
    Hora->setObjectName("Hora");
    Hora->setTextFormat(Qt::PlainText);
    Hora->move(0, 0);
    Hora->hide();

    OK = new QPushButton("&OK", this);
    OK->setObjectName("OK");
    OK->setGeometry(kOKLeft, kOKTop, 75, 25);
    OK->setDefault(true);
    SnoozeBut = new QPushButton("&Snooze", this);
    SnoozeBut->setObjectName("SnoozeBut");
    SnoozeBut->setGeometry(192, kSnoozeTop, 75, 25);
    platform::setHint(SnoozeBut,
                      "Avisar em 5 minutos|Lembrar novamento do compromisso em 5 minutos", true);
    setTabOrder(OK, SnoozeBut);

    connect(OK, &QPushButton::clicked, this, [this] { app_.guard([this] { OKClick(); }); });
    connect(SnoozeBut, &QPushButton::clicked, this,
            [this] { app_.guard([this] { SnoozeButClick(); }); });
    platform::keepTitleBarButtons(this);

    quietTimer_ = platform.scheduler.createTimer(kQuietPollMs, false);
    quietTimer_->onTimer = [this] {
        app_.guard([this] {
            if (keyGuard_.keysAnswer(nowMs()))
                enableButtons();
        });
    };
    for (QObject* watched :
         {static_cast<QObject*>(this), static_cast<QObject*>(OK), static_cast<QObject*>(SnoozeBut)})
        watched->installEventFilter(this);
}

qint64 TMensagem::nowMs() const {
    return platform_.clock.now().toMSecsSinceEpoch();
}

void TMensagem::showContent(const Content& content) {
    shown_ = content;
    if (content.kind == Content::Kind::Preview) {
        SnoozeBut->hide();
        OK->move(kPreviewOKLeft, OK->y());
    }
    msgtext->setText(content.text);
    msgtext->adjustSize();
    Hora->setText(content.time);
    Titulo->setText(content.title);
    Titulo->adjustSize();
    fitText();
    showReminder(content.kind == Content::Kind::Reminder);
}

QString TMensagem::okCaption() const {
    return OK->text().remove('&');
}

QString TMensagem::snoozeCaption() const {
    return SnoozeBut->text().remove('&');
}

bool TMensagem::offersSnooze() const {
    return !SnoozeBut->isHidden();
}

void TMensagem::fitText() {
    // The description's first line keeps the designed layout; each further
    // line moves the buttons and the bottom edge down by its height.
    const int lines = int(shown_.text.count('\n')) + 1;
    const int extra = (lines - 1) * msgtext->fontMetrics().lineSpacing();
    OK->move(OK->x(), kOKTop + extra);
    SnoozeBut->move(SnoozeBut->x(), kSnoozeTop + extra);
    platform::setClientSize(this, QSize(width(), kHeight + extra));
}

void TMensagem::showReminder(bool guardKeys) {
    if (guardKeys) {
        keyGuard_.appeared(nowMs());
        quietTimer_->setEnabled(true);
        if (isActiveWindow())
            showKeyWait();
    } else {
        endKeyWait(); // what the person asked for
    }
    if (isHidden()) {
        if (!shownBefore_) {
            // Centred the first time; after that it comes back where it was.
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                move(screen->availableGeometry().center() - rect().center());
            shownBefore_ = true;
        }
        show();
    }
    raise();
}

void TMensagem::showKeyWait() {
    quietTimer_->setEnabled(true);
    OK->setEnabled(false);
    SnoozeBut->setEnabled(false);
}

void TMensagem::endKeyWait() {
    keyGuard_.turnedTo();
    enableButtons();
}

void TMensagem::enableButtons() {
    quietTimer_->setEnabled(false);
    if (OK->isEnabled())
        return;
    OK->setEnabled(true);
    SnoozeBut->setEnabled(true);
    if (isActiveWindow())
        OK->setFocus();
}

bool TMensagem::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowActivate:
        if (watched == this && !keyGuard_.keysAnswer(nowMs()))
            showKeyWait();
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // Not the program's to keep, but none of them answers the reminder.
        if (!keyGuard_.keyTyped(nowMs(), deliberate(*static_cast<QKeyEvent*>(event)))) {
            if (OK->isEnabled())
                showKeyWait(); // typing goes on: the buttons wait again
            event->accept();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        // A click is on purpose: the buttons take it at once.
        endKeyWait();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TMensagem::bringForward() {
    if (isHidden())
        return;
    endKeyWait(); // the person turned to it
    raise();
    activateWindow();
    OK->setFocus();
}

void TMensagem::FormShow() {
    OK->setFocus();
}

void TMensagem::OKClick() {
    closeByUser();
}

void TMensagem::closeByUser() {
    closing_ = true;
    close();
    closing_ = false;
    if (isHidden() && onClosed)
        onClosed();
}

void TMensagem::FormClose() {
    endKeyWait();
    SnoozeBut->show();
    OK->move(kOKLeft, kOKTop);
    SnoozeBut->move(SnoozeBut->x(), kSnoozeTop);
    platform::setClientSize(this, QSize(width(), kHeight));
    if (setTrayImage)
        setTrayImage(0);
}

void TMensagem::SnoozeButClick() {
    const bool accepted = snooze ? snooze(shown_) : !snoozeTimer_.enabled();
    if (!accepted) {
        platform_.dialogs.message(
            "Esta versão ainda não suporta mais de um snooze, aguarde atualizações.");
        return;
    }
    snoozeTimer_.setEnabled(true);
    closeByUser();
}

void TMensagem::showEvent(QShowEvent* event) {
    Titulo->adjustSize();
    QDialog::showEvent(event);
    if (!event->spontaneous())
        app_.guard([this] { FormShow(); });
}

void TMensagem::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        // Closed by the window system (the dialog has no close box): as OK.
        event->ignore();
        app_.guard([this] { OKClick(); });
        return;
    }
    // The default close action: hide. Whatever FormClose raises, the dialog goes.
    app_.guard([this] { FormClose(); });
    event->accept();
}

void TMensagem::reject() {
    if (!keyGuard_.keysAnswer(nowMs()))
        return; // Esc typed elsewhere
    app_.guard([this] { OKClick(); });
}

} // namespace lembrix::alarm
