/*
 * Builds the about dialog at fixed pixel positions and handles its two events, the OK button and a
 * change of the version field. The constructor creates every widget, some through buildAuthorBlock
 * and buildPanels, but leaves measuring text to showEvent, which calls fitToText before the dialog
 * appears. A text put into LastVer is compared with the one in ver, answered with a message and
 * cleared again. Enter and Esc both end in OKButtonClick, which closes the dialog, hides the
 * panels and disables the timer.
 */
#include "about/sobre.h"

#include "about/contact.h"
#include "platform/sys/scheduler.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/application.h"
#include "platform/ui/colours.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/hints.h"
#include "platform/ui/pictures.h"
#include "platform/ui/title_bar.h"
#include "tray/tray_mode.h"

#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

namespace lembrix::about {

namespace {

const QColor kSilver(0xc0, 0xc0, 0xc0);
const QColor kGray(0x80, 0x80, 0x80);

// Sized to its text when the dialog is shown: measuring loads the font.
QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->move(left, top);
    return l;
}

QFont arialBold(int pixels) {
    QFont font = platform::layoutFont("Arial", pixels);
    font.setBold(true);
    return font;
}

// A read-only edit that looks like a label: no border, silver background.
QLineEdit* labelEdit(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFrame(false);
    e->setTextMargins(0, 0, 0, 0);
    e->setGeometry(geometry);
    platform::setFixedBackground(e, {QPalette::Base}, kSilver);
    // A line edit created with text has its cursor at the end and would scroll a long text there;
    // this brings its beginning into view.
    e->setCursorPosition(0);
    return e;
}

QFrame* panel(QWidget* parent, const char* name, QRect geometry, const QColor& color) {
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setGeometry(geometry);
    p->setAutoFillBackground(true);
    platform::setFixedBackground(p, {QPalette::Window}, color);
    // A child hidden explicitly stays hidden when its parent is shown, so the panel does not
    // appear with the dialog.
    p->hide();
    return p;
}

// Widens a label-like edit for its whole text, where the dialog has the room;
// never narrower than it was laid out.
void fitWidth(QLineEdit* edit) {
    const int needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 6;
    // 286 is the right limit in the parent's coordinates; it fits both the 294 pixel dialog around
    // Edit2 and the 289 pixel GroupBox1 around Edit1 and Edit3.
    const int room = 286 - edit->x();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. For Edit2 at x 7 and 149 wide, room is 279: a need of 100 gives 149, 200 gives 200
    // and 400 gives 279.
    edit->resize(std::clamp(needed, edit->width(), std::max(room, edit->width())), edit->height());
}

QString withoutScheme(const QString& address) {
    // Text without "://" comes back unchanged.
    const qsizetype scheme = address.indexOf("://");
    return scheme < 0 ? address : address.mid(scheme + 3);
}

} // namespace

TSobre::TSobre(platform::Application& app, platform::Dialogs& dialogs,
               platform::Scheduler& scheduler, QWidget* parent)
    : QDialog(parent), app_(app), dialogs_(dialogs) {
    setObjectName("Sobre");
    setWindowTitle("Sobre o N@vo's Lembrix");
    // CustomizeWindowHint switches off the default title bar hints, so only those listed here are
    // asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(294, 264);
    setModal(true);
    platform::describeByLabels(this);
    setFont(platform::layoutFont("MS Sans Serif", 11));
    platform::setFixedBackground(this, {QPalette::Window, QPalette::Button}, kSilver);
    setAutoFillBackground(true);

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(16, 24, 33, 33);
    ProgramIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ProgramIcon->setPixmap(platform::readPicture(tray::kNormalPicture).pixmap(32, 32));

    Label1 = new QLabel("N@vo's", this);
    Label1->setObjectName("Label1");
    Label1->move(80, 18);
    Label1->setFont(arialBold(16));
    Label2 = new QLabel("Lembrix", this);
    Label2->setObjectName("Label2");
    Label2->move(83, 38);
    Label2->setFont(arialBold(27));
    Label8 = label(this, "Label8", "Para mais informacoes sobre este software, visite:", 7, 170);
    Label9 =
        label(this, "Label9",
              "Caso você encontre um bug neste programa, por favor, mande-me um e-mail.", 7, 202);
    // Wraps inside a fixed box of 264 by 26 pixels, which is why fitToText leaves this label out
    // of its list.
    Label9->setWordWrap(true);
    Label9->setGeometry(7, 202, 264, 26);
    Label9->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label6 = label(this, "Label6", "Versão:", 84, 69);
    ver = label(this, "ver", LEMBRIX_VERSION, 123, 69);
    ver->setFixedSize(32, 13);

    // The same size as Panel1 but gray and 3 pixels further right and down. Siblings stack in
    // creation order, so made first it lies beneath Panel1, like a shadow.
    Panel2 = panel(this, "Panel2", QRect(51, 184, 185, 41), kGray);

    OKButton = new QPushButton("&OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(67, 235, 75, 25);
    OKButton->setDefault(true);

    buildAuthorBlock();
    Edit2 = labelEdit(this, "Edit2", kProductPage, QRect(7, 184, 149, 14));

    Upgrade = new QPushButton("&Upgrade", this);
    Upgrade->setObjectName("Upgrade");
    Upgrade->setGeometry(148, 235, 75, 25);
    Upgrade->setEnabled(false);
    // Push buttons in a QDialog are auto-default and take over Enter when focused; switched off
    // here so that OK stays the default.
    Upgrade->setAutoDefault(false);
    platform::setHint(Upgrade,
                      "Verificar versão | Verifique se você possui a última versão disponível "
                      "deste software.",
                      true);

    buildPanels();

    LastVer = new QLineEdit("LastVer", this);
    LastVer->setObjectName("LastVer");
    // Lies to the right of the dialog's 294 pixels, so it is not seen; it serves through its text,
    // whose change runs LastVerChange.
    LastVer->setGeometry(316, 40, 73, 21);
    // What a screen reader says of the fields: the product page by the line
    // above it, the version field by what the upgrade button would do.
    Label8->setBuddy(Edit2);
    Edit2->setAccessibleName(Label8->text());
    // Taken from the hint of Upgrade, which therefore has to be set before this.
    LastVer->setAccessibleName(platform::shortHint(platform::hintOf(Upgrade)).trimmed());
    LastVer->setAccessibleDescription(platform::longHint(platform::hintOf(Upgrade)).trimmed());

    Timer1 = scheduler.createTimer(100, false);

    // Each call places its second widget right after its first, so the calls follow the chain from
    // OKButton to LastVer, and all these widgets must exist by now.
    setTabOrder(OKButton, Upgrade);
    setTabOrder(Upgrade, Edit1);
    setTabOrder(Edit1, Edit3);
    setTabOrder(Edit3, Edit2);
    setTabOrder(Edit2, LastVer);
    OKButton->setFocus();

    connect(OKButton, &QPushButton::clicked, this,
            [this] { app_.guard([this] { OKButtonClick(); }); });
    // Connected after the initial text, which therefore runs no comparison.
    connect(LastVer, &QLineEdit::textChanged, this,
            [this] { app_.guard([this] { LastVerChange(); }); });
    platform::keepTitleBarButtons(this);
}

TSobre::~TSobre() = default;

// The label and edits are children of GroupBox1, so their positions count from its corner. Edit3
// sits above Edit1 although it is created later.
void TSobre::buildAuthorBlock() {
    GroupBox1 = new QGroupBox("Feito por:", this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(3, 98, 289, 66);
    Label4 = label(GroupBox1, "Label4", kAuthor, 8, 16);
    Edit1 = labelEdit(GroupBox1, "Edit1", kAuthorHomePage, QRect(8, 48, 153, 13));
    Edit3 = labelEdit(GroupBox1, "Edit3", kAuthorEmail, QRect(8, 32, 153, 13));
}

void TSobre::buildPanels() {
    Panel1 = panel(this, "Panel1", QRect(48, 181, 185, 41), kSilver);
    Label3 = label(Panel1, "Label3", "Contactando servidor", 41, 3);
    ProgressBar = new QProgressBar(Panel1);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setGeometry(16, 18, 154, 16);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
}

// Runs at each show. Repeating the fit does no harm: fitWidth takes the current width as its
// minimum, so the edits never shrink.
void TSobre::showEvent(QShowEvent* event) {
    fitToText();
    QDialog::showEvent(event);
}

void TSobre::fitToText() {
    // Label6 needs its final width before ver is placed after it. Drawn 45 pixels wide, its right
    // edge is 84 + 45 - 1 = 128, which puts ver at 132 instead of 123.
    for (QLabel* l : {Label1, Label2, Label3, Label4, Label6, Label8})
        l->adjustSize();
    // Left 123, or just past "Versão:" where this desktop's font draws it wider.
    ver->move(std::max(123, Label6->geometry().right() + 4), ver->y());
    for (QLineEdit* e : {Edit1, Edit2, Edit3})
        fitWidth(e);
}

void TSobre::keyPressEvent(QKeyEvent* event) {
    // Esc presses OK, as Enter does, wherever the focus is.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog's own handling of Esc calls reject(), which would return Rejected and skip the
        // clean-up in OKButtonClick.
        OKButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSobre::OKButtonClick() {
    // done() hides the dialog and returns, so the panels are hidden only once the dialog is off
    // the screen.
    done(QDialog::Accepted);
    Panel1->hide();
    Panel2->hide();
    Timer1->setEnabled(false);
}

void TSobre::LastVerChange() {
    const QString latest = LastVer->text();
    // The clear() at the end changes the text and so calls this function again; the empty text
    // ends that second call here.
    if (latest.isEmpty())
        return;
    // Ordinal: code by code, a text's beginning sorts first; no numeric reading.
    if (QString::compare(latest, ver->text(), Qt::CaseSensitive) > 0)
        dialogs_.message("Seu programa está desatualizado. Para adiquirir a versão mais recente (" +
                         latest + ") visite o endereço " + withoutScheme(kProductPage) + ".");
    // The exact opposite of the test above, so one of the two messages is shown; equal texts count
    // as up to date.
    if (QString::compare(latest, ver->text(), Qt::CaseSensitive) <= 0)
        dialogs_.message(
            "Você possui a última versão disponível, não é necessário fazer a atualização");
    // textChanged fires only when the text differs, so without clearing, setting the same version
    // again would start no comparison.
    LastVer->clear();
}

} // namespace lembrix::about
