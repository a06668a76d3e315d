// Every text of every window keeps a contrast of at least 4.5:1 against what
// it is drawn on, under a light palette and under a dark one (Fusion with a
// dark palette, as many desktops give). Each window is rendered and each
// text's area measured: its background is the colour most of the area has,
// its text the pixel that stands out most from it.
#include "support/panel_fixture.h"

#include "about/sobre.h"
#include "alarm/alarm_group.h"
#include "alarm/mensagem.h"
#include "app/program.h"
#include "platform/ui/colours.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTableView>

namespace lembrix::testing {
namespace {

QPalette darkPalette() {
    const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(Qt::white);
    QPalette p(window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::Link, QColor(0x2a, 0x82, 0xda));
    // The disabled colours come last: setColor without a group writes all groups and would
    // overwrite them.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7f, 0x7f, 0x7f));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7f, 0x7f, 0x7f));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7f, 0x7f, 0x7f));
    return p;
}

// One text to measure: what names it in a failure, as the object name and the text in quotes.
struct TextArea {
    QString what;
    QRect rect; // in the window's coordinates
};

// Only the corner is mapped; the size stays, since a child widget is moved but not scaled within
// its window.
QRect inWindow(const QWidget* w, const QRect& r, const QWidget* window) {
    return QRect(w->mapTo(window, r.topLeft()), r.size());
}

// The areas where the window's enabled, shown widgets draw text.
QList<TextArea> textAreas(QWidget* window) {
    // Walks the child widgets and works out, by widget type, where each draws its text. The insets
    // trim the edges of an area, because a border pixel left in it would count as text in
    // contrastIn.
    QList<TextArea> areas;
    // A text drawn outside the window (a field kept out of sight) is not seen.
    const auto add = [&](const QWidget* w, const QString& text, const QRect& r) {
        // The whole area has to lie inside: a text cut by the window's edge is left out as well.
        const QRect area = inWindow(w, r, window);
        if (!text.trimmed().isEmpty() && r.isValid() && window->rect().contains(area))
            areas.append({w->objectName() + " \"" + text + "\"", area});
    };
    const auto table = [&](QTableView* view) {
        for (int row = 0; row < view->model()->rowCount(); ++row)
            for (int col = 0; col < view->model()->columnCount(); ++col) {
                const QModelIndex i = view->model()->index(row, col);
                add(view->viewport(), i.data().toString(),
                    view->visualRect(i).adjusted(2, 1, -2, -1));
            }
        QHeaderView* header = view->horizontalHeader();
        if (header->isVisible())
            for (int s = 0; s < header->count(); ++s)
                add(header->viewport(), view->model()->headerData(s, Qt::Horizontal).toString(),
                    QRect(header->sectionViewportPosition(s), 0, header->sectionSize(s),
                          header->height())
                        .adjusted(2, 2, -2, -2));
    };
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // isVisibleTo(window) also holds while the window itself is not shown; disabled widgets
        // are left out, so their paler colours are not judged.
        if (!w->isVisibleTo(window) || !w->isEnabled())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            add(label, label->text(), label->contentsRect());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            add(edit, edit->text(), edit->rect().adjusted(2, 3, -2, -3));
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            // QGroupBox keeps its own option set-up protected, so the option is filled by hand and
            // the style asked where the title goes.
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            add(box, box->title(),
                box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                             box));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            auto* tool = qobject_cast<QToolButton*>(w);
            // An icon-only tool button may have a text, but draws none. The '&' marks the mnemonic
            // and is not drawn as such.
            if (tool == nullptr || tool->toolButtonStyle() != Qt::ToolButtonIconOnly)
                add(button, button->text().remove('&'), button->rect().adjusted(3, 3, -3, -3));
        } else if (auto* bar = qobject_cast<QStatusBar*>(w)) {
            add(bar, bar->currentMessage(), bar->rect().adjusted(3, 2, -3, -2));
        } else if (auto* view = qobject_cast<QTableView*>(w)) {
            table(view);
        } else if (auto* calendar = dynamic_cast<platform::MonthCalendar*>(w)) {
            // Headings and days are measured by position, not as widgets: a heading takes the
            // space above its column's first-row cell and is named by number, a day takes the cell
            // that cellOfDay gives for it.
            for (int c = 0; c < platform::MonthCalendar::kColumns; ++c) {
                const QRect cell = calendar->cellRect(c);
                add(calendar, QString("coluna %1").arg(c),
                    QRect(cell.left(), 0, cell.width(), cell.top()).adjusted(2, 1, -2, -1));
            }
            for (int day = 1; day <= calendar->date().daysInMonth(); ++day)
                add(calendar, QString::number(day),
                    calendar->cellRect(calendar->cellOfDay(day)).adjusted(2, 2, -2, -2));
        }
    }
    return areas;
}

// The contrast of the text in the area: the most frequent colour against the
// pixel farthest from it.
double contrastIn(const QImage& image, const QRect& area) {
    // Counts the pixels of each colour. With 80 white, 15 grey and 5 black pixels the background
    // is white and the text black, so the greys of smoothed letter edges do not lower the result.
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    // An area off the picture gives 0, below the limit, so it is reported rather than passed over.
    if (counts.isEmpty())
        return 0;
    QRgb background = counts.begin().key();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > counts[background])
            background = it.key();
    // 1 is the ratio of a colour with itself, so an area where nothing was drawn gives 1 and is
    // reported as faint.
    double best = 1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        best = std::max(best, platform::contrastRatio(QColor(background), QColor(it.key())));
    return best;
}

// "name: ratio" for every text below 4.5:1, and how many texts were measured.
std::pair<QStringList, int> faintTexts(QWidget* window) {
    const QImage image = window->grab().toImage();
    QStringList faint;
    const QList<TextArea> areas = textAreas(window);
    for (const TextArea& a : areas) {
        const double ratio = contrastIn(image, a.rect);
        if (ratio < platform::kReadableContrast)
            faint << QString("%1: %2").arg(a.what).arg(ratio, 0, 'f', 2);
    }
    return {faint, int(areas.size())};
}

class Contrast : public PanelTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        // Kept so that TearDown can put it back: the palette belongs to the application and would
        // carry over into later tests.
        saved_ = QApplication::palette();
        // Wrapped in std::string because comparing two char pointers would compare addresses. Any
        // name but "dark" gives the style's standard palette.
        QApplication::setPalette(std::string(GetParam()) == "dark"
                                     ? darkPalette()
                                     : QApplication::style()->standardPalette());
    }
    void TearDown() override {
        PanelTest::TearDown();
        QApplication::setPalette(saved_);
    }
    // atLeast guards the measuring itself: if textAreas found nothing, the list of faint texts
    // would be empty and the first check would pass.
    void expectReadable(QWidget* window, const char* where, int atLeast) {
        const auto [faint, measured] = faintTexts(window);
        // A faint text keeps its picture to look at; LEMBRIX_CONTRAST_SHOTS keeps them all.
        const QString dir = qEnvironmentVariable("LEMBRIX_CONTRAST_SHOTS", QDir::tempPath());
        // The reminder under the dark palette goes to contrast-dark-the-reminder.png.
        const QString picture =
            QString("%1/contrast-%2-%3.png").arg(dir, GetParam(), QString(where).replace(' ', '-'));
        if (!faint.isEmpty() || qEnvironmentVariableIsSet("LEMBRIX_CONTRAST_SHOTS"))
            window->grab().save(picture);
        EXPECT_EQ(faint, QStringList()) << where << ", pictured in " << picture.toStdString();
        EXPECT_GE(measured, atLeast) << where;
    }

private:
    QPalette saved_;
};

TEST_P(Contrast, EveryTextOfEveryWindowReads) {
    addAppointment("5/3/2024", "09:00", "Dentista");
    addAppointment("5/3/2024", "14:30", "Reunião de equipe");
    startAt(QDate(2024, 3, 5));
    principal().alarmGroup->RecalculaProximo("hh:nn:ss");
    principal().Timer1Timer();
    expectReadable(&principal(), "browsing", 45);

    click("ToolButton3"); // editing: the panel's fields and a status line
    horaEdit()->setFocus(Qt::TabFocusReason);
    expectReadable(&principal(), "editing", 50);

    dataPic()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dataPic(), Qt::Key_F4);
    // The drop-down is a window of its own, not part of the main window's picture, so it is
    // reached through the calendar and measured apart.
    QWidget* dropDown = dataPic()->calendarWidget()->window();
    ASSERT_TRUE(dropDown->isVisible());
    expectReadable(dropDown, "the drop-down calendar", 40);
    dropDown->close();

    // Shown with show(), which returns at once, so the test can go on to measure it.
    program->Sobre().show();
    expectReadable(&program->Sobre(), "the about dialog", 6);
    program->Sobre().hide();

    principal().alarmGroup->MostraAviso("Você tem o seguinte compromisso:");
    expectReadable(&program->Mensagem(), "the reminder", 3);
}

// Gives two runs of the test, GetParam() being "light" in one and "dark" in the other.
INSTANTIATE_TEST_SUITE_P(Palettes, Contrast, ::testing::Values("light", "dark"));

} // namespace
} // namespace lembrix::testing
