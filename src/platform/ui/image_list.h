#pragma once
// An image list: pictures of one size, by index.
#include "platform/sys/shell/icon.h"
#include "platform/ui/pictures.h"

#include <QIcon>
#include <QSize>
#include <QStringList>

namespace lembrix::platform {

class ImageList {
public:
    ImageList(QSize size, QStringList files) : size_(size), files_(std::move(files)) {}

    QSize size() const { return size_; }
    int count() const { return static_cast<int>(files_.size()); }
    QIcon picture(int index) const { return readPictureInSizes(file(index)); }
    // Loads one picture into an icon object; an index outside the list is an error.
    void getIcon(int index, Icon& icon) const { icon.loadFromFile(file(index)); }

private:
    QString file(int index) const {
        if (index < 0 || index >= count())
            throw Error(QString("Índice de imagem fora da lista: %1").arg(index));
        return files_[index];
    }
    QSize size_;
    QStringList files_;
};

} // namespace lembrix::platform
