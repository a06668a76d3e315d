// Portuguese whatever the machine's locale: the texts Qt draws itself (a
// field's context menu, the drop-down calendar, dialog buttons) come from its
// Brazilian translations, and its dates from the Brazilian locale. Run under
// LANG=C.UTF-8 these still read in Portuguese.
#include "support/panel_fixture.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <memory>

namespace lembrix::testing {
namespace {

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
    auto* month = dropDown->findChild<QToolButton*>("qt_calendar_monthbutton");
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), "março");
    auto* days = dropDown->findChild<QTableView*>("qt_calendar_calendarview");
    ASSERT_NE(days, nullptr);
    // Row 0 holds the weekdays' names, from Sunday.
    QStringList weekdays;
    for (int c = 0; c < 7; ++c)
        weekdays << days->model()->index(0, c).data().toString();
    EXPECT_EQ(weekdays.first(),
              QLocale(QLocale::Portuguese, QLocale::Brazil).dayName(7, QLocale::ShortFormat))
        << weekdays.join(" ").toStdString();
    EXPECT_EQ(weekdays.first(), "dom.");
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
