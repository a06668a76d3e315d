#pragma once
// A read-only grid over a ranged cursor: a title row, a record indicator
// column, one column per bound field. A click on a row moves the cursor there.
#include "platform/db/cursor.h"

#include <QAbstractTableModel>
#include <QTableView>

namespace lembrix::platform {

class Application;

struct DBGridColumn {
    QString field;
    QString title;
    int width;
};

class DBGridModel : public QAbstractTableModel {
public:
    DBGridModel(db::Cursor& cursor, std::vector<DBGridColumn> columns, QObject* parent);
    ~DBGridModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    const std::vector<DBGridColumn>& columns() const { return columns_; }

private:
    db::Cursor& cursor_;
    std::vector<DBGridColumn> columns_;
    int listener_;
};

class DBGrid : public QTableView {
public:
    DBGrid(Application& app, db::Cursor& cursor, std::vector<DBGridColumn> columns,
           QWidget* parent = nullptr);
    DBGridModel* gridModel() const { return model_; }

private:
    void followCursor();

    Application& app_;
    db::Cursor& cursor_;
    DBGridModel* model_;
};

} // namespace lembrix::platform
