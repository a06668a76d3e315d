#pragma once
// Controls bound to one field of a cursor (the data link is the cursor itself).
#include "platform/db/cursor.h"

#include <QLabel>
#include <QLineEdit>

namespace lembrix::platform {
class Application;
}

namespace lembrix::platform {

// A label showing the field text of the cursor's current record, as plain text.
class DBText : public QLabel {
public:
    DBText(db::Cursor& cursor, QString field, QWidget* parent = nullptr);
    ~DBText() override;
    void refresh();
    // A label sized to its text follows every new text, not only the first.
    void setAutoSize(bool on);

private:
    db::Cursor& cursor_;
    QString field_;
    int listener_;
    bool autoSize_ = false;
};

// An edit showing the field text; a text changed since the record was loaded
// into it is written into the pending record before a post or a return to
// browsing, and when the edit is left. onTextChanged runs on every change of
// its text, whoever makes it.
class DBEdit : public QLineEdit {
public:
    DBEdit(Application& app, db::Cursor& cursor, QString field, QWidget* parent = nullptr);
    ~DBEdit() override;

    void refresh();      // load the current record's text
    void updateRecord(); // write a changed text into the pending record
    bool isModified() const { return modified_; }
    std::function<void()> onTextChanged;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    Application& app_;
    db::Cursor& cursor_;
    QString field_;
    bool loading_ = false;
    bool modified_ = false;
    int listener_;
    int updater_;
};

} // namespace lembrix::platform
