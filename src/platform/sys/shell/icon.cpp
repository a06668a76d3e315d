/*
 * Keeps an icon as a file name until its picture is first needed, then as the picture, and
 * publishes it under a number in a process-wide map. Loading, assigning or destroying an icon
 * first removes its map entry, so an old handle finds nothing.
 */
#include "platform/sys/shell/icon.h"

#include "platform/ui/pictures.h"

#include <unordered_map>

namespace lembrix::platform {

namespace {

constexpr int kIconSize = 32;

std::unordered_map<IconHandle, QIcon>& handles() {
    static std::unordered_map<IconHandle, QIcon> all;
    return all;
}

IconHandle nextHandle() {
    static IconHandle last = 0;
    return ++last;
}

} // namespace

Icon::~Icon() {
    releaseHandle();
}

void Icon::releaseHandle() {
    if (handle_ != 0)
        handles().erase(handle_);
    handle_ = 0;
}

void Icon::loadFromFile(const QString& file) {
    releaseHandle();
    picture_ = QIcon();
    file_ = file;
}

void Icon::assign(const Icon* source) {
    if (source == this)
        return;
    releaseHandle();
    file_ = source ? source->file_ : QString();
    picture_ = source ? source->picture_ : QIcon();
}

QIcon Icon::picture() {
    if (picture_.isNull() && !file_.isEmpty()) {
        const QIcon read = readPictureInSizes(file_);
        // Throws before file_ is cleared, so a later request reads the file again.
        if (read.pixmap(kIconSize, kIconSize).isNull())
            throw GraphicError("Ícone inválido: " + file_);
        picture_ = read;
        file_.clear();
    }
    return picture_;
}

IconHandle Icon::handle() {
    if (handle_ == 0 && !picture().isNull()) {
        // Numbers count up from 1 and are not reused, leaving 0 for an empty icon.
        handle_ = nextHandle();
        handles().emplace(handle_, picture_);
    }
    return handle_;
}

QIcon Icon::fromHandle(IconHandle handle) {
    auto it = handles().find(handle);
    return it == handles().end() ? QIcon() : it->second;
}

} // namespace lembrix::platform
