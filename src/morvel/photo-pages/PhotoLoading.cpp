/*
 * Takes the bounds of the decode from the attached screens, counted in device pixels, and turns
 * the picture read within them into a pixmap.
 */
#include "PhotoLoading.h"

#include "ImageExifReader.h"

#include <QGuiApplication>
#include <QScreen>

namespace Varnesk {

QPixmap LoadPhotoForScreen(const QString& path)
{
    QSize largest;
    // Width and height grow separately: screens of 1920x1200 and 2560x1080 give a limit of
    // 2560x1200.
    for (const QScreen* screen : QGuiApplication::screens())
        largest = largest.expandedTo(screen->geometry().size() * screen->devicePixelRatio());
    if (largest.isEmpty())
        largest = QSize(1920, 1080);
    return QPixmap::fromImage(ImageExifReader::ReadPictureWithin(path, largest));
}

} // namespace Varnesk
