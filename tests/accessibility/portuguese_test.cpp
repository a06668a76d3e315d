// Portuguese whatever the machine's locale: the texts Qt draws itself (a
// field's context menu, the drop-down calendar, dialog buttons) come from its
// Brazilian translations, and its dates from the Brazilian locale. Run under
// LANG=C.UTF-8 these still read in Portuguese.
#include "support/panel_fixture.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPaintEngine>
#include <QPushButton>
#include <QTableView>
#include <memory>

namespace lembrix::testing {
namespace {

// A paint device that keeps the texts drawn on it, in order.
class TextRecorder : public QPaintDevice {
public:
    // Holds only a size; the engine starts with an empty list, so the texts belong to whatever is
    // rendered on this one recorder.
    explicit TextRecorder(QSize size) : size_(size) {}
    // Qt asks for the engine through a const method but needs a non-const pointer to it, which is
    // why engine_ is mutable.
    QPaintEngine* paintEngine() const override { return &engine_; }
    QStringList texts() const { return engine_.texts; }

protected:
    // Painting asks the device for its measures before it draws. They are fixed here, so text
    // layout doesn't depend on the screen of the machine running the test.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The scaled ratio is a fixed-point number that Qt divides by this same factor, so
            // returning the factor itself means a ratio of exactly 1, in agreement with the case
            // above.
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    // Swallows all drawing but text. begin() has to return true, or QPainter stays inactive and no
    // text would arrive.
    struct Engine : QPaintEngine {
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;
    };
    QSize size_;
    mutable Engine engine_;
};

// Reduces each entry to its bare words: the mnemonic's ampersand goes, and so does the shortcut
// after the tab, so "&Desfazer\tCtrl+Z" becomes "Desfazer". Separators have no text to compare and
// are skipped.
QStringList actionTexts(const QMenu& menu) {
    QStringList texts;
    for (QAction* a : menu.actions())
        if (!a->isSeparator())
            texts << a->text().remove('&').section('\t', 0, 0);
    return texts;
}

class Portuguese : public PanelTest {};

TEST_F(Portuguese, TheDescriptionFieldsContextMenuIsInPortuguese) {
    startAt(QDate(2024, 3, 5));
    // The caller owns the menu that createStandardContextMenu() makes, so the unique_ptr deletes
    // it.
    const std::unique_ptr<QMenu> menu(descEdit()->createStandardContextMenu());
    const QStringList texts = actionTexts(*menu);
    EXPECT_EQ(texts, QStringList({"Desfazer", "Refazer", "Recortar", "Copiar", "Colar", "Excluir",
                                  "Selecionar tudo"}))
        << texts.join(", ").toStdString();
}

TEST_F(Portuguese, TheDropDownCalendarNamesMonthsAndDaysInPortuguese) {
    startAt(QDate(2024, 3, 5));
    QCalendarWidget* dropDown = dataPic()->calendarWidget();
    EXPECT_EQ(dropDown->locale().name(), "pt_BR");
    // Qt's calendar offers no accessor for its inner widgets, so they are found by the object
    // names Qt gives them. The assertion stops the test before a null pointer is used.
    auto* month = dropDown->findChild<QToolButton*>("qt_calendar_monthbutton");
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), "março");
    auto* days = dropDown->findChild<QTableView*>("qt_calendar_calendarview");
    ASSERT_NE(days, nullptr);
    // Row 0 holds the weekdays' names, from Sunday.
    QStringList weekdays;
    for (int c = 0; c < 7; ++c)
        weekdays << days->model()->index(0, c).data().toString();
    // QLocale counts days from Monday as 1, so Sunday is 7.
    EXPECT_EQ(weekdays.first(),
              QLocale(QLocale::Portuguese, QLocale::Brazil).dayName(7, QLocale::ShortFormat))
        << weekdays.join(" ").toStdString();
    EXPECT_EQ(weekdays.first(), "dom.");
}

// Compares what is painted, not what the model holds: the model says "dom." with a full stop,
// while the header is drawn as "dom".
TEST_F(Portuguese, TheDropDownCalendarHeadsItsDaysAsTheMonthCalendarDoes) {
    startAt(QDate(2024, 3, 5));
    click("ToolButton4");                   // Novo
    QTest::keyClick(dataPic(), Qt::Key_F4); // the drop-down is made as it first opens
    auto* days = dataPic()->calendarWidget()->findChild<QTableView*>("qt_calendar_calendarview");
    ASSERT_NE(days, nullptr);
    ASSERT_TRUE(days->isVisible());
    // Sized from the table only once it is visible, when the popup has been laid out.
    TextRecorder drawn(days->size());
    days->render(&drawn);
    dataPic()->calendarWidget()->window()->close();
    // The header row first, then the days: 1 to 31 of March and the ones around.
    EXPECT_EQ(drawn.texts().mid(0, 7),
              QStringList({"dom", "seg", "ter", "qua", "qui", "sex", "sáb"}))
        << drawn.texts().join(" ").toStdString();
    // Shows that the day cells were drawn as well, not the header alone.
    EXPECT_TRUE(drawn.texts().contains("31"));
}

TEST_F(Portuguese, StandardDialogButtonsAreInPortuguese) {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No);
    const struct {
        QDialogButtonBox::StandardButton button;
        const char* text;
    } cases[] = {{QDialogButtonBox::Cancel, "Cancelar"},
                 {QDialogButtonBox::Yes, "Sim"},
                 {QDialogButtonBox::No, "Não"}};
    for (const auto& c : cases)
        EXPECT_EQ(box.button(c.button)->text().remove('&'), c.text);
}

} // namespace
} // namespace lembrix::testing
