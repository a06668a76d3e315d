#pragma once
// A read-only grid over a ranged cursor: a title row, a record indicator
// column, one column per bound field. The highlighted row is always the
// cursor's record: a press on a row or on its indicator moves the cursor there
// (dragging selects nothing), and so do the arrow keys once a click has given
// the grid the focus; Tab never stops on it.
#include "platform/db/cursor.h"

#include <QAbstractTableModel>
#include <QHeaderView>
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
    QString indicatorName(int section) const;

    db::Cursor& cursor_;
    std::vector<DBGridColumn> columns_;
    int listener_;
};

// The record indicator column: sections of a fixed size (no font is measured
// for them) that draw the current row's triangle as a shape, so no font other
// than the grid's own is looked for it.
class IndicatorHeader : public QHeaderView {
public:
    explicit IndicatorHeader(QWidget* parent);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class DBGrid : public QTableView {
public:
    DBGrid(Application& app, db::Cursor& cursor, std::vector<DBGridColumn> columns,
           QWidget* parent = nullptr);
    DBGridModel* gridModel() const { return model_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void followCursor();
    // Moves the cursor to a row the user picked, unless the press that picked
    // it could not take the focus (a field refused to let it go).
    void pickRow(int row);

    Application& app_;
    db::Cursor& cursor_;
    DBGridModel* model_;
};

} // namespace lembrix::platform
