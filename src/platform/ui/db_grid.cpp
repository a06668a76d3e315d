#include "platform/ui/db_grid.h"

#include "platform/errors.h"
#include "platform/ui/application.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace lembrix::platform {

namespace {
const QString kCurrentRowMark = QStringLiteral("▶");
constexpr int kIndicatorWidth = 12;
constexpr int kRowHeight = 18;
} // namespace

DBGridModel::DBGridModel(db::Cursor& cursor, std::vector<DBGridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), cursor_(cursor), columns_(std::move(columns)) {
    listener_ = cursor_.addListener([this](db::Cursor::Change) {
        beginResetModel();
        endResetModel();
    });
}

DBGridModel::~DBGridModel() {
    cursor_.removeHandler(listener_);
}

int DBGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !cursor_.isOpen() ? 0 : cursor_.rowCount();
}

int DBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DBGridModel::data(const QModelIndex& index, int role) const {
    // Painting asks; it must never meet a row the cursor no longer holds, nor
    // an exception.
    if (role != Qt::DisplayRole || !index.isValid() || !cursor_.isOpen() ||
        index.row() >= cursor_.rowCount() || index.column() >= int(columns_.size()))
        return {};
    try {
        return cursor_.row(index.row()).text(columns_[size_t(index.column())].field);
    } catch (const Error&) {
        return {};
    }
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::AccessibleTextRole && orientation == Qt::Vertical)
        return indicatorName(section);
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return columns_[size_t(section)].title;
    // The record indicator: the current row, the row under edit, the new row.
    if (section != cursor_.currentRow())
        return QString();
    switch (cursor_.state()) {
    case db::Cursor::State::Inserting:
        return QStringLiteral("*");
    case db::Cursor::State::Editing:
        return QStringLiteral("I");
    default:
        return kCurrentRowMark;
    }
}

QString DBGridModel::indicatorName(int section) const {
    // What a screen reader says for the mark: the row's state, else its number.
    if (section != cursor_.currentRow())
        return QString::number(section + 1);
    switch (cursor_.state()) {
    case db::Cursor::State::Inserting:
        return QStringLiteral("Novo registro");
    case db::Cursor::State::Editing:
        return QStringLiteral("Registro em edição");
    default:
        return QStringLiteral("Registro atual");
    }
}

IndicatorHeader::IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

QSize IndicatorHeader::sectionSizeFromContents(int) const {
    return {kIndicatorWidth, kRowHeight};
}

void IndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const QString mark = model()->headerData(logicalIndex, Qt::Vertical).toString();
    if (mark != kCurrentRowMark) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.orientation = Qt::Vertical;
    option.position = QStyleOptionHeader::Middle;
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
    // A right-pointing triangle where the mark's glyph would stand.
    const QPointF top(rect.left() + 2.0, rect.top() + 6.0);
    QPainterPath triangle(top);
    triangle.lineTo(top.x(), top.y() + 8.0);
    triangle.lineTo(top.x() + 7.5, top.y() + 4.0);
    triangle.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(triangle, palette().color(QPalette::ButtonText));
    painter->restore();
}

DBGrid::DBGrid(Application& app, db::Cursor& cursor, std::vector<DBGridColumn> columns,
               QWidget* parent)
    : QTableView(parent), app_(app), cursor_(cursor),
      model_(new DBGridModel(cursor, std::move(columns), this)) {
    setVerticalHeader(new IndicatorHeader(this));
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The user selects nothing by himself: the highlight is drawn from the cursor.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::ClickFocus);
    setShowGrid(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setFixedWidth(kIndicatorWidth);
    verticalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < int(model_->columns().size()); ++c)
        setColumnWidth(c, model_->columns()[size_t(c)].width);
    connect(verticalHeader(), &QHeaderView::sectionPressed, this,
            [this](int row) { pickRow(row); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { followCursor(); });
}

void DBGrid::followCursor() {
    const int row = cursor_.isOpen() ? cursor_.currentRow() : -1;
    QItemSelectionModel* selection = selectionModel();
    if (row < 0 || row >= model_->rowCount()) {
        selection->clear();
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void DBGrid::pickRow(int row) {
    if (window()->focusWidget() != this)
        return;
    app_.guard([&] {
        if (row >= 0 && row < model_->rowCount() && row != cursor_.currentRow())
            cursor_.moveTo(row);
    });
    followCursor();
}

void DBGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        pickRow(index.row());
    event->accept();
}

void DBGrid::mouseMoveEvent(QMouseEvent* event) {
    // A drag with the button down moves nothing, not even the focus frame.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The grid follows the cursor also while a field holds the focus (a new
    // record); the table view would then announce the focus on its cell to a
    // screen reader, taking it away from the field. Only a focused grid does.
    if (hasFocus())
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged( // NOLINT(bugprone-parent-virtual-call)
            current, previous);
}

void DBGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!hasFocus())
        return;
    // The focus shows as a dotted frame round the current row, or round the
    // whole grid when the day has none.
    const int row = cursor_.isOpen() ? cursor_.currentRow() : -1;
    QRect frame = viewport()->rect().adjusted(1, 1, -2, -2);
    QColor colour = palette().color(QPalette::Text);
    if (row >= 0 && row < model_->rowCount()) {
        frame = visualRect(model_->index(row, 0))
                    .united(visualRect(model_->index(row, model_->columnCount() - 1)))
                    .adjusted(1, 1, -2, -2);
        colour = palette().color(QPalette::HighlightedText);
    }
    QPainter painter(viewport());
    painter.setPen(QPen(colour, 1, Qt::DotLine));
    painter.drawRect(frame);
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    const int current = cursor_.isOpen() ? cursor_.currentRow() : -1;
    const int rows = model_->rowCount();
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(0)) - 1);
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        target = current - 1;
        break;
    case Qt::Key_Down:
        target = current + 1;
        break;
    case Qt::Key_PageUp:
        target = std::max(0, current - page);
        break;
    case Qt::Key_PageDown:
        target = std::min(rows - 1, current + page);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = rows - 1;
        break;
    default:
        // Nothing else moves within the grid; the key goes on to the window,
        // past the view's own handling, which would move its current index.
        QWidget::keyPressEvent(event); // NOLINT(bugprone-parent-virtual-call)
        return;
    }
    event->accept();
    if (target >= 0 && target < rows && target != current)
        pickRow(target);
}

} // namespace lembrix::platform
