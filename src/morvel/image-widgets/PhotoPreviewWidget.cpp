/*
 * Keeps the full photo and fits a scaled copy of it to the label whenever a photo is given or the
 * label is resized.
 */
#include "PhotoPreviewWidget.h"

namespace Varnesk {

PhotoPreviewWidget::PhotoPreviewWidget(QWidget* parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PhotoPreviewWidget::ShowPhoto(const QPixmap& photo)
{
    _photo = photo;
    ResizeDisplayPhoto();
    repaint();
}

void PhotoPreviewWidget::ResizeDisplayPhoto()
{
    if (_photo.isNull())
        return;
    const QPixmap shown = _photo.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(shown);
    // The picture's size, not the label's: a 4000x3000 photo in an 800x800 label reports 800x600.
    emit DisplayImageSizeChanged(shown.size());
}

void PhotoPreviewWidget::resizeEvent(QResizeEvent*)
{
    ResizeDisplayPhoto();
}

} // namespace Varnesk
