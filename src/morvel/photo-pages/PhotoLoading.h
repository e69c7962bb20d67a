#pragma once

#include <QPixmap>
#include <QString>

namespace Varnesk {

// The photo at the path for the photo pages' preview: decoded no larger than the largest
// screen, the most the preview ever shows, also in full screen. Null when the file cannot
// be read or claims an outsized picture.
QPixmap LoadPhotoForScreen(const QString& path);

} // namespace Varnesk
