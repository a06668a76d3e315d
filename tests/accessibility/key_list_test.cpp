// F1 lists the main window's keys, read from the keys themselves: what a tool
// tip names, the list names, and a key that changes changes in both.
#include "support/panel_fixture.h"

#include "alarm/alarm_group.h"
#include "app/key_list_window.h"
#include "platform/ui/hints.h"

#include <QApplication>
#include <QTreeWidget>

namespace lembrix::testing {
namespace {

class KeyList : public PanelTest {
protected:
    // Presses F1 on the main window and reads the list: key -> what it does.
    QMap<QString, QString> pressF1() {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : &principal(), Qt::Key_F1);
        app::KeyListWindow* teclas = principal().keyList;
        if (teclas == nullptr || !teclas->isVisible())
            return {};
        QMap<QString, QString> rows;
        const auto* lista = teclas->findChild<QTreeWidget*>("Lista");
        for (int i = 0; i < lista->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = lista->topLevelItem(i);
            rows.insert(item->text(0), item->text(1));
        }
        teclas->close();
        return rows;
    }
};

TEST_F(KeyList, F1ListsEveryKeyUnderTheNameItsToolTipGives) {
    startAt(QDate(2024, 3, 5));
    const QMap<QString, QString> rows = pressF1();
    ASSERT_FALSE(rows.isEmpty()) << "F1 showed no key list";

    // Every toolbar button: its tool tip is "Name (Key)", the list has Key -> Name.
    int buttons = 0;
    for (QToolButton* button : principal().findChildren<QToolButton*>()) {
        if (button->shortcut().isEmpty() || button->toolTip().isEmpty())
            continue;
        SCOPED_TRACE(button->objectName().toStdString());
        const QString key = button->shortcut().toString(QKeySequence::NativeText);
        EXPECT_TRUE(button->toolTip().contains("(" + key)) << button->toolTip().toStdString();
        ASSERT_TRUE(rows.contains(key)) << key.toStdString();
        const QString name = button->text().isEmpty()
                                 ? platform::shortHint(platform::hintOf(button)).trimmed()
                                 : button->text();
        EXPECT_EQ(rows.value(key), name);
        ++buttons;
    }
    EXPECT_EQ(buttons, 9); // Novo, Editar, Cancelar, Gravar, Excluir, Alarme, Atualizar,
                           // Esconder, Sobre

    // The keys that belong to no button.
    const struct {
        const char* key;
        const char* what;
    } others[] = {
        {"Ctrl+Shift+H", "Opções de Esconder"},
        {"PgUp", "Mês Anterior"},
        {"PgDown", "Próximo Mês"},
        {"Ctrl+T", "Volta o calendário para o dia atual"},
        {"F6", "Leva o foco ao painel seguinte: calendário, compromissos, alarme, data"},
        {"Shift+F6", "Leva o foco ao painel anterior"},
        {"Esc", "Desfaz o que foi digitado no campo de hora"},
        {"F1", "Mostra esta lista de teclas"},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.key);
        const QString key = QKeySequence(QString(other.key)).toString(QKeySequence::NativeText);
        EXPECT_EQ(rows.value(key), other.what);
    }
    // The date field's two keys, together.
    const QString dropDown =
        QKeySequence(Qt::Key_F4).toString(QKeySequence::NativeText) + " ou " +
        QKeySequence(Qt::ALT | Qt::Key_Down).toString(QKeySequence::NativeText);
    EXPECT_EQ(rows.value(dropDown), "Abre o calendário do campo de data");
    // The about dialog's keys are its own, not the main window's.
    EXPECT_FALSE(rows.contains("Enter"));
}

TEST_F(KeyList, AKeyThatChangesChangesInTheListAndTheToolTipAlike) {
    startAt(QDate(2024, 3, 5));
    QToolButton* refresh = find<QToolButton>("ToolButton6");
    platform::setShortcut(refresh, QKeySequence(Qt::Key_F9));
    EXPECT_EQ(refresh->toolTip(), "Atualizar (F9)");
    const QMap<QString, QString> rows = pressF1();
    EXPECT_EQ(rows.value("F9"), "Atualizar");
    EXPECT_FALSE(rows.contains("F5"));
}

TEST_F(KeyList, ShownAgainTheListHoldsEachKeyOnceAndTakesTheFocus) {
    startAt(QDate(2024, 3, 5));
    const int first = pressF1().size();
    QApplication::setActiveWindow(&principal());
    QTest::keyClick(&principal(), Qt::Key_F1);
    app::KeyListWindow* teclas = principal().keyList;
    ASSERT_TRUE(teclas->isVisible());
    auto* lista = teclas->findChild<QTreeWidget*>("Lista");
    EXPECT_EQ(lista->topLevelItemCount(), first); // refilled, not added to
    EXPECT_EQ(teclas->focusWidget(), lista);      // the keys can be read at once
    QTest::keyClick(lista, Qt::Key_Escape);
    EXPECT_FALSE(teclas->isVisible());
}

} // namespace
} // namespace lembrix::testing
