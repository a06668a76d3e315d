#include "platform/ui/calendar_day_names.h"

#include <QCalendarWidget>
#include <QItemDelegate>
#include <QTableView>

namespace lembrix::platform {

namespace {

// Paints the header row with the given names and leaves every other cell to
// the calendar's own delegate. What a screen reader reads is unchanged.
class DayNameDelegate : public QItemDelegate {
public:
    DayNameDelegate(QCalendarWidget* calendar, QAbstractItemDelegate* days,
                    const std::array<QString, 7>& names)
        : QItemDelegate(calendar), calendar_(calendar), days_(days), names_(names) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!isDayName(index)) {
            days_->paint(painter, option, index);
            return;
        }
        // Qt::DayOfWeek runs from Monday (1) to Sunday (7); the names from Sunday.
        const int day = (int(calendar_->firstDayOfWeek()) - 1 + column(index)) % 7 + 1;
        name_ = names_[size_t(day % 7)];
        QItemDelegate::paint(painter, option, index);
        name_.clear();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return days_->sizeHint(option, index);
    }

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override {
        QItemDelegate::drawDisplay(painter, option, rect, name_.isEmpty() ? text : name_);
    }

private:
    bool isDayName(const QModelIndex& index) const {
        return index.row() == 0 &&
               calendar_->horizontalHeaderFormat() != QCalendarWidget::NoHorizontalHeader &&
               column(index) >= 0;
    }
    // The column among the seven days: the week numbers, when shown, come first.
    int column(const QModelIndex& index) const {
        const bool weekNumbers =
            calendar_->verticalHeaderFormat() != QCalendarWidget::NoVerticalHeader;
        return index.column() - (weekNumbers ? 1 : 0);
    }

    QCalendarWidget* calendar_;
    QAbstractItemDelegate* days_;
    std::array<QString, 7> names_;
    mutable QString name_;
};

} // namespace

void headWithDayNames(QCalendarWidget* calendar, const std::array<QString, 7>& shortNames) {
    auto* view = calendar->findChild<QTableView*>("qt_calendar_calendarview");
    if (view == nullptr)
        return;
    view->setItemDelegate(new DayNameDelegate(calendar, view->itemDelegate(), shortNames));
}

} // namespace lembrix::platform
