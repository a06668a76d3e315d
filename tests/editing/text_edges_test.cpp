// Descriptions at the edges: exactly 100 characters with accents and emoji,
// more than 100, and control characters, typed into the panel and stored.
#include "support/panel_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace lembrix::testing {
namespace {

class TextEdges : public PanelTest {
protected:
    // Each character as one key press, an emoji included (two UTF-16 units).
    void typeCharacters(const QString& text) {
        descEdit()->setFocus(Qt::MouseFocusReason);
        descEdit()->selectAll();
        for (uint code : text.toUcs4())
            QTest::sendKeyEvent(QTest::Click, descEdit(), Qt::Key_unknown,
                                QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1),
                                Qt::NoModifier);
    }
    QString save(const QString& time, const QString& description) {
        click("ToolButton4");
        typeTime(time);
        typeCharacters(description);
        click("PostBut");
        const QStringList rows = stored();
        return rows.isEmpty() ? QString() : rows.last().section(' ', 3);
    }
};

QString repeatTo(const QString& unit, int characters) {
    QString s;
    while (s.toUcs4().size() < characters)
        s += unit;
    while (s.toUcs4().size() > characters)
        s.chop(QChar::isHighSurrogate(s.at(s.size() - 2).unicode()) ? 2 : 1);
    return s;
}

TEST_F(TextEdges, HundredCharactersWithAccentsAndEmojiAreStoredWhole) {
    startAt(QDate(2024, 3, 5));
    const QString text = repeatTo("ção 🎉 ", 100);
    ASSERT_EQ(text.toUcs4().size(), 100);
    EXPECT_EQ(save("10:00", text), text);
    EXPECT_TRUE(errorTexts().empty());
    EXPECT_EQ(grid()->model()->index(0, 1).data().toString(), text);
}

TEST_F(TextEdges, TypingStopsAtAHundredCharacters) {
    startAt(QDate(2024, 3, 5));
    const QString text = repeatTo("é", 120);
    const QString kept = save("10:00", text);
    EXPECT_EQ(kept.toUcs4().size(), 100);
    EXPECT_TRUE(text.startsWith(kept));
    EXPECT_TRUE(errorTexts().empty());
}

TEST_F(TextEdges, ControlCharactersNeitherCrashNorLoseTheAppointment) {
    startAt(QDate(2024, 3, 5));
    const QString kept = save("10:00", QString("a\tb") + QChar(0x7) + "c");
    EXPECT_TRUE(kept.startsWith('a'));
    EXPECT_TRUE(kept.endsWith('c'));
    EXPECT_TRUE(errorTexts().empty());
}

// Pasted as a person pastes, with Ctrl+V: a long text keeps its first 100
// characters and the status bar says so; line breaks, tabs and other control
// characters become blanks, so that one appointment is one line.
TEST_F(TextEdges, APasteIsCutToAHundredCharactersAndKeptOnOneLine) {
    startAt(QDate(2024, 3, 5));
    const struct {
        const char* name;
        QString already; // in the field, the cursor at its end
        QString pasted;
        QString stored;
        bool cut;
    } cases[] = {
        {"5,000 characters", "", repeatTo("abcdefghij", 5000), repeatTo("abcdefghij", 100), true},
        {"after what was typed", "Dentista ", repeatTo("x", 5000), "Dentista " + repeatTo("x", 91),
         true},
        {"emoji at the cut", "", repeatTo("🎉", 150), repeatTo("🎉", 100), true},
        {"two lines and a tab", "", "Consulta\r\ncom\tDr.\nSilva\x0b!", "Consulta com Dr. Silva !",
         false},
    };
    int hour = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        click("ToolButton4");
        typeTime(QString("%1:00").arg(hour++));
        typeCharacters(c.already);
        QGuiApplication::clipboard()->setText(c.pasted);
        find<QStatusBar>("Status")->clearMessage();
        QTest::keyClick(descEdit(), Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(descEdit()->text(), c.stored);
        EXPECT_EQ(status().contains("no máximo 100 caracteres"), c.cut) << status().toStdString();
        click("PostBut");
        EXPECT_EQ(stored().last().section(' ', 3), c.stored);
    }
    EXPECT_TRUE(errorTexts().empty());
}

} // namespace
} // namespace lembrix::testing
