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
    m_photo = photo;
    ResizeDisplayPhoto();
    repaint();
}

void PhotoPreviewWidget::ResizeDisplayPhoto()
{
    if (m_photo.isNull())
        return;
    const QPixmap shown = m_photo.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(shown);
    emit DisplayImageSizeChanged(shown.size());
}

void PhotoPreviewWidget::resizeEvent(QResizeEvent*)
{
    ResizeDisplayPhoto();
}

} // namespace Varnesk
