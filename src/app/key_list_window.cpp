/*
 * Builds a two-column dialog of keys and their actions once, then refills it from the principal
 * widget at every showing. The constructor lays out the empty list and its Close button; showKeys
 * replaces the rows, sizes the columns and then the window to fit them, and brings it to the
 * front.
 */
#include "app/key_list_window.h"

#include "platform/ui/key_list.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lembrix::app {

KeyListWindow::KeyListWindow(QWidget* principal) : QDialog(principal), principal_(principal) {
    setObjectName("Teclas");
    setWindowTitle("Teclas do N@vo's Lembrix");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    list_ = new QTreeWidget(this);
    list_->setObjectName("Lista");
    list_->setAccessibleName(windowTitle());
    list_->setColumnCount(2);
    list_->setHeaderLabels({"Tecla", "Ação"});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setStretchLastSection(true);
    list_->header()->setSectionsMovable(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName("Botoes");
    // Reject only hides the dialog, so the same window can be filled and shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

void KeyListWindow::showKeys() {
    // Deletes the rows of the last showing, which would otherwise appear twice.
    list_->clear();
    for (const platform::KeyEntry& entry : platform::keysOf(principal_))
        new QTreeWidgetItem(list_, {entry.keys, entry.what});
    // Measured only now, since the widths depend on the rows just added.
    list_->resizeColumnToContents(0);
    // A gap between the longest key and its action, which would touch it.
    list_->setColumnWidth(0, list_->columnWidth(0) + 2 * list_->fontMetrics().averageCharWidth());
    list_->resizeColumnToContents(1);
    list_->setCurrentItem(list_->topLevelItem(0));
    // Wide and tall enough for every row, without scrolling.
    const int rows = list_->topLevelItemCount();
    // Uniform row heights let the first row stand for all; an empty list counts as 0.
    const int rowHeight = rows > 0 ? list_->sizeHintForRow(0) : 0;
    const int frame = 2 * list_->frameWidth();
    // With 10 rows of 20, a header of 24 and a frame of 2, the height is 24 + 200 + 2 + 4 = 230.
    list_->setMinimumSize(list_->columnWidth(0) + list_->columnWidth(1) + frame + 4,
                          list_->header()->sizeHint().height() + rows * rowHeight + frame + 4);
    adjustSize();
    show();
    // An already open window may lie behind others, where show alone changes nothing.
    raise();
    activateWindow();
    list_->setFocus(Qt::OtherFocusReason);
}

} // namespace lembrix::app
