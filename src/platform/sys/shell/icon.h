#pragma once
// An icon picture object: empty, or holding a picture read from a file or
// copied from another icon. Its handle is made from the picture on the first
// request and is 0 while the icon is empty; a picture that cannot be drawn as
// an icon fails there, with GraphicError. The notification area turns handles
// back into pictures.
#include "platform/errors.h"
#include "platform/sys/shell/notification_area.h"

#include <QIcon>
#include <QString>

namespace lembrix::platform {

class GraphicError : public Error {
public:
    using Error::Error;
};

class Icon {
public:
    Icon() = default;
    explicit Icon(const QString& file) { loadFromFile(file); }
    ~Icon();
    Icon(const Icon&) = delete;
    Icon& operator=(const Icon&) = delete;

    bool empty() const { return file_.isEmpty() && picture_.isNull(); }
    // Takes the picture of the file; it is read when the handle is first asked for.
    void loadFromFile(const QString& file);
    // Copies the other icon's picture; a null source clears this one.
    void assign(const Icon* source);
    IconHandle handle();
    QIcon picture();

    // The picture behind a live handle; a null icon for 0 or an unknown handle.
    static QIcon fromHandle(IconHandle handle);

private:
    void releaseHandle();
    QString file_;  // read on demand
    QIcon picture_; // once read
    IconHandle handle_ = 0;
};

} // namespace lembrix::platform
