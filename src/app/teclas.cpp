/*
 * Builds the key list dialog once and refills it each time it is asked for. The constructor lays
 * out an empty two-column list above a Close button; showKeys then reads the keys of the main
 * window, sizes the list to them and brings the dialog forward without blocking that window.
 */
#include "app/teclas.h"

#include "platform/ui/key_list.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lembrix::app {

TTeclas::TTeclas(QWidget* principal) : QDialog(principal), principal_(principal) {
    setObjectName("Teclas");
    setWindowTitle("Teclas do N@vo's Lembrix");
    // CustomizeWindowHint drops the default title bar buttons, so just the ones named here appear.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Lista = new QTreeWidget(this);
    Lista->setObjectName("Lista");
    Lista->setAccessibleName(windowTitle());
    Lista->setColumnCount(2);
    Lista->setHeaderLabels({"Tecla", "Ação"});
    Lista->setRootIsDecorated(false);
    Lista->setUniformRowHeights(true);
    Lista->setSelectionMode(QAbstractItemView::SingleSelection);
    Lista->header()->setStretchLastSection(true);
    Lista->header()->setSectionsMovable(false);
    Lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName("Botoes");
    // Close has the reject role, so the box emits rejected for it. Rejecting hides the dialog,
    // which can then be shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Lista);
    layout->addWidget(buttons);
}

void TTeclas::showKeys() {
    Lista->clear();
    for (const platform::KeyEntry& entry : platform::keysOf(principal_))
        new QTreeWidgetItem(Lista, {entry.keys, entry.what});
    Lista->resizeColumnToContents(0);
    // A gap between the longest key and its action, which would touch it.
    Lista->setColumnWidth(0, Lista->columnWidth(0) + 2 * Lista->fontMetrics().averageCharWidth());
    Lista->resizeColumnToContents(1);
    Lista->setCurrentItem(Lista->topLevelItem(0));
    // Wide and tall enough for every row, without scrolling.
    const int rows = Lista->topLevelItemCount();
    const int rowHeight = rows > 0 ? Lista->sizeHintForRow(0) : 0;
    const int frame = 2 * Lista->frameWidth();
    // With a header of 22, ten rows of 18 and a frame of 2, the height is 22 + 180 + 2 + 4 = 208.
    Lista->setMinimumSize(Lista->columnWidth(0) + Lista->columnWidth(1) + frame + 4,
                          Lista->header()->sizeHint().height() + rows * rowHeight + frame + 4);
    adjustSize();
    show();
    // The list may already be open behind another window, where show alone would change nothing.
    raise();
    activateWindow();
    Lista->setFocus(Qt::OtherFocusReason);
}

} // namespace lembrix::app
