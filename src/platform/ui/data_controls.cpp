/*
 * Ties a label and a line edit to one field of a cursor. Cursor changes come in through listeners
 * that reload the text; typed text goes back through the updater or when the edit loses the focus.
 * Both controls keep a reference to the cursor and remove their handlers on destruction, so the
 * cursor must outlive them.
 */
#include "platform/ui/data_controls.h"

#include "platform/ui/application.h"

namespace lembrix::platform {

DBText::DBText(db::Cursor& cursor, QString field, QWidget* parent)
    : QLabel(parent), cursor_(cursor), field_(std::move(field)) {
    // Stored texts are shown as they are, never read as markup.
    setTextFormat(Qt::PlainText);
    listener_ = cursor_.addListener([this](db::Cursor::Change) { refresh(); });
    refresh();
}

DBText::~DBText() {
    cursor_.removeHandler(listener_);
}

void DBText::refresh() {
    const QString text = cursor_.isOpen() ? cursor_.fieldText(field_) : QString();
    if (text == QLabel::text())
        return;
    setText(text);
    if (autoSize_)
        adjustSize();
}

void DBText::setAutoSize(bool on) {
    autoSize_ = on;
    if (on)
        adjustSize();
}

DBEdit::DBEdit(Application& app, db::Cursor& cursor, QString field, QWidget* parent)
    : QLineEdit(parent), app_(app), cursor_(cursor), field_(std::move(field)) {
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!loading_)
            modified_ = true;
        if (onTextChanged)
            app_.guard(onTextChanged);
    });
    listener_ = cursor_.addListener([this](db::Cursor::Change change) {
        // While a record is pending, only a fresh record (insert, edit, cancel,
        // move) reloads the edit; texts typed into it stay.
        if (change != db::Cursor::Change::Record || !modified_ ||
            (cursor_.state() != db::Cursor::State::Inserting &&
             cursor_.state() != db::Cursor::State::Editing))
            refresh();
    });
    updater_ = cursor_.addUpdater([this] { updateRecord(); });
    refresh();
}

DBEdit::~DBEdit() {
    cursor_.removeHandler(listener_);
    cursor_.removeHandler(updater_);
}

// While loading_ is set, the change made by setText() does not count as typing, though
// onTextChanged still runs. A closed cursor shows an empty text.
void DBEdit::refresh() {
    const QString value = cursor_.isOpen() ? cursor_.fieldText(field_) : QString();
    loading_ = true;
    if (value != text())
        setText(value);
    loading_ = false;
    modified_ = false;
}

void DBEdit::updateRecord() {
    const auto state = cursor_.state();
    if (!modified_ ||
        (state != db::Cursor::State::Inserting && state != db::Cursor::State::Editing))
        return;
    // Cleared before the write, so that a change notified during it reloads the edit from the
    // cursor instead of being held off as unsaved typing.
    modified_ = false;
    cursor_.setFieldText(field_, text());
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A failed write goes to the application's error handling, because no exception may pass
    // through Qt's event delivery.
    app_.guard([this] { updateRecord(); });
}

} // namespace lembrix::platform
