#include "platform/ui/db_grid.h"

#include "platform/errors.h"
#include "platform/ui/application.h"

#include <QHeaderView>

namespace lembrix::platform {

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
        return QStringLiteral("▶");
    }
}

DBGrid::DBGrid(Application& app, db::Cursor& cursor, std::vector<DBGridColumn> columns,
               QWidget* parent)
    : QTableView(parent), app_(app), cursor_(cursor),
      model_(new DBGridModel(cursor, std::move(columns), this)) {
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setFixedWidth(12);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < int(model_->columns().size()); ++c)
        setColumnWidth(c, model_->columns()[size_t(c)].width);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        app_.guard([&] {
            if (index.row() != cursor_.currentRow())
                cursor_.moveTo(index.row());
        });
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { followCursor(); });
}

void DBGrid::followCursor() {
    const int row = cursor_.isOpen() ? cursor_.currentRow() : -1;
    if (row >= 0)
        selectRow(row);
    else
        clearSelection();
}

} // namespace lembrix::platform
