// The about dialog: its layout, the keyboard path to the hidden field and the
// ordinal version comparison.
#include "about/sobre.h"
#include "support/program_fixture.h"
#include "tray/tray_mode.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace lembrix::testing {
namespace {

using Box = RecordingDialogs::Box;
const QString kUpToDate =
    "Você possui a última versão disponível, não é necessário fazer a atualização";
// The contact block and the product page are the build's (CMakeLists.txt).
const QString kProductPage = LEMBRIX_PRODUCT_PAGE;
// Builds the expected message; section("://", 1) keeps what follows the scheme, so the address is
// named without it.
QString outOfDate(const QString& latest) {
    return "Seu programa está desatualizado. Para adiquirir a versão mais recente (" + latest +
           ") visite o endereço " + kProductPage.section("://", 1) + ".";
}

class Sobre : public ProgramTest {
protected:
    void SetUp() override { start(); }
    about::TSobre& sobre() { return program->Sobre(); }
    // Finds a child by type and object name. It returns null when there is none and the tests use
    // the result unchecked, so renaming a control breaks them.
    template <class T> T* control(const char* name) {
        return sobre().findChild<T*>(QString::fromLatin1(name));
    }
    // Shows the dialog without blocking, as its modal showing does, focused.
    void open() {
        sobre().show();
        QApplication::setActiveWindow(&sobre());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sobre()));
    }
};

TEST_F(Sobre, ShowsNameVersionAndContactBlockWithThePanelsHidden) {
    EXPECT_EQ(sobre().windowTitle(), "Sobre o N@vo's Lembrix");
    EXPECT_EQ(sobre().size(), QSize(294, 264));
    EXPECT_EQ(control<QLabel>("ver")->text(), "0.5");
    EXPECT_EQ(control<QLabel>("Label1")->font().pixelSize(), 16);
    EXPECT_TRUE(control<QLabel>("Label2")->font().bold());
    EXPECT_EQ(control<QLabel>("Label4")->text(), LEMBRIX_AUTHOR);
    EXPECT_EQ(control<QLineEdit>("Edit1")->text(), LEMBRIX_AUTHOR_HOME_PAGE);
    EXPECT_EQ(control<QLineEdit>("Edit3")->text(), LEMBRIX_AUTHOR_EMAIL);
    EXPECT_EQ(control<QLineEdit>("Edit2")->text(), kProductPage);
    for (const char* name : {"Edit1", "Edit2", "Edit3"})
        EXPECT_TRUE(control<QLineEdit>(name)->isReadOnly()) << name;
    EXPECT_FALSE(control<QPushButton>("Upgrade")->isEnabled());
    EXPECT_EQ(control<QPushButton>("Upgrade")->toolTip(), "Verificar versão ");
    // isVisibleTo asks whether the panel would show along with the dialog; isVisible would be
    // false for every child here, as the dialog is not shown yet.
    EXPECT_FALSE(control<QFrame>("Panel1")->isVisibleTo(&sobre()));
    EXPECT_FALSE(control<QFrame>("Panel2")->isVisibleTo(&sobre()));
    EXPECT_FALSE(sobre().Timer1->enabled());
    EXPECT_EQ(sobre().Timer1->interval(), 100);
    // Created with its initial text, which compares nothing.
    EXPECT_EQ(control<QLineEdit>("LastVer")->text(), "LastVer");
    // The field lies beyond the right edge: out of sight, yet still within reach of the keyboard.
    EXPECT_GE(control<QLineEdit>("LastVer")->x(), sobre().width());
    EXPECT_TRUE(boxes().empty());
    // Shown, the whole address fits where the dialog has the room.
    open();
    auto* edit2 = control<QLineEdit>("Edit2");
    EXPECT_LE(edit2->fontMetrics().horizontalAdvance(edit2->text()), edit2->width());
}

// Each pasted text is compared with the shown version, 0.5, and the first differing character
// decides: 0.4.9 loses at '4' against '5', while 0.5.1 matches all of 0.5 and wins by being
// longer.
TEST_F(Sobre, ComparesVersionsCharacterByCharacter) {
    struct Case {
        QString pasted;
        QString message; // empty: none
    } cases[] = {
        {"1", outOfDate("1")},
        {"0.5", kUpToDate},
        {"0.10", kUpToDate}, // '1' sorts before '5'
        {"0.5.1", outOfDate("0.5.1")},
        {"0.4.9", kUpToDate},
        {"", ""}, // emptied: nothing to compare
    };
    auto* lastVer = control<QLineEdit>("LastVer");
    for (const Case& c : cases) {
        {
            // A start that differs from every case, set without a change event.
            const QSignalBlocker quiet(lastVer);
            // textChanged comes only when the text differs, and the case before leaves the field
            // empty, so without this the "" case would raise nothing.
            lastVer->setText("x");
        }
        fake->dialogs.boxes.clear();
        bool changed = false;
        const auto watch =
            QObject::connect(lastVer, &QLineEdit::textChanged, [&](const QString& text) {
                // The dialog empties the field after a comparison, which raises another change
                // with an empty text; matching the pasted text tells the two apart.
                if (text == c.pasted)
                    changed = true;
            });
        lastVer->setText(c.pasted);
        // The lambda refers to this round's locals, so it must not outlive the round.
        QObject::disconnect(watch);
        EXPECT_TRUE(changed) << c.pasted.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes().empty()) << c.pasted.toStdString();
            continue;
        }
        ASSERT_EQ(boxes().size(), 1u) << c.pasted.toStdString();
        EXPECT_EQ(boxes()[0].kind, Box::Message);
        EXPECT_EQ(boxes()[0].text, c.message);
        EXPECT_EQ(lastVer->text(), "");
    }
}

TEST_F(Sobre, TabReachesTheHiddenFieldWhereEachKeystrokeIsCompared) {
    open();
    EXPECT_EQ(QApplication::focusWidget(), control<QPushButton>("OKButton"));
    QStringList path;
    // Five steps from OKButton pass the four edits and come back to it, which shows the ring is
    // closed.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        path << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(path, (QStringList{"Edit1", "Edit3", "Edit2", "LastVer", "OKButton"}));

    // Four steps this time, to stop on LastVer.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* lastVer = control<QLineEdit>("LastVer");
    ASSERT_EQ(QApplication::focusWidget(), lastVer);
    QTest::keyClicks(lastVer, "10");
    // The message for "1" empties the field, so the second key is compared as "0", not as "10".
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text, outOfDate("1"));
    EXPECT_EQ(boxes()[1].text, kUpToDate); // "0" alone comes before "0.5"
    EXPECT_EQ(lastVer->text(), "");
}

TEST_F(Sobre, EscAndEnterCloseThroughOkAlsoFromAnEditAndFocusComesBack) {
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        open();
        auto* edit3 = control<QLineEdit>("Edit3");
        edit3->setFocus();
        sobre().Timer1->setEnabled(true); // OKButtonClick stops it
        QTest::keyClick(edit3, static_cast<Qt::Key>(key));
        EXPECT_FALSE(sobre().isVisible()) << key;
        // Escape gives Accepted too: it goes through the OK button, where a plain QDialog would
        // reject.
        EXPECT_EQ(sobre().result(), QDialog::Accepted) << key;
        EXPECT_FALSE(sobre().Timer1->enabled()) << key;

        open(); // shown again as it was left
        EXPECT_EQ(QApplication::focusWidget(), edit3) << key;
        // Hides it so that the next key starts from a closed dialog.
        sobre().hide();
    }
}

TEST_F(Sobre, TheAboutButtonShowsTheDialogModally) {
    bool shownModal = false;
    // Queued before the click because the click returns only after the modal dialog closes; the
    // timer fires inside the dialog's own event loop, notes its state and presses OK, without
    // which the test would hang.
    QTimer::singleShot(0, [&] {
        shownModal = sobre().isVisible() && QApplication::activeModalWidget() == &sobre();
        control<QPushButton>("OKButton")->click();
    });
    QTest::mouseClick(find<QToolButton>("ToolButton7"), Qt::LeftButton);
    EXPECT_TRUE(shownModal);
    EXPECT_FALSE(sobre().isVisible());
}

} // namespace
} // namespace lembrix::testing
