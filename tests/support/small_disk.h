#pragma once
// A small file system of its own, mounted on a directory for the life of the
// object (hiding what the directory held): a disk that fills up, or one that
// takes no writes. Only where the tests may mount (as root, as CI runs them).
#include <QString>

namespace lembrix::test {

class SmallDisk {
public:
    SmallDisk(const QString& at, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString path() const { return at_; }
    // Writes a filler file until the disk is full; removeFiller() frees it.
    void fill();
    void removeFiller();
    // Mounted again for reading only, or for writing again; false when the
    // system refuses (a file open for writing keeps it writable).
    bool setReadOnly(bool readOnly);

private:
    QString at_;
    qint64 bytes_;
    bool mounted_ = false;
};

} // namespace lembrix::test
