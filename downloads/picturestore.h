#pragma once
// The rows' pictures: small PNG files in the "Pictures" folder of the support folder, each
// named by a plain file name that the kept list stores with its row.

#include "platform/result.h"

#include <QImage>
#include <QString>

#include <functional>

namespace vantelo {

class PictureStore
{
public:
    // folder: the pictures folder (created by the first storePicture).
    explicit PictureStore(QString folder);

    QString folder() const { return m_folder; }

    // Writes the picture, scaled to fit the row's 76 x 42 frame with its aspect kept, as a new
    // PNG file in the folder (created when missing) and returns its file name.
    Result<QString> storePicture(const QImage& picture) const;

    // The picture of that name; a null image when the name is not a plain file name of this
    // store, or the file is missing, not a regular file, or not a readable picture.
    QImage loadPicture(const QString& name) const;

    // Deletes the picture of that name. A missing file is no failure; a name that is not a plain
    // file name of this store is refused and nothing is deleted.
    Status removePicture(const QString& name) const;

    // Deletes the pictures for which inUse says no. Only plain ".png" files with picture names
    // are deleted. Gives the number deleted.
    int removeUnused(const std::function<bool(const QString& name)>& inUse) const;

    // Whether name can be a picture of this store: letters, digits, ".", "-" and "_", starting
    // with a letter or digit, at most 128 characters; so never a path and never "." or "..".
    static bool isPictureName(const QString& name);

private:
    QString m_folder;
};

} // namespace vantelo
