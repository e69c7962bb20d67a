#pragma once

#include <QLabel>
#include <QPixmap>

namespace Varnesk {

// A label that shows one photo scaled to fit with its proportions kept, rescaled from the
// full picture on every resize, and reports the size at which the photo is shown.
class PhotoPreviewWidget : public QLabel
{
    Q_OBJECT
public:
    explicit PhotoPreviewWidget(QWidget* parent = nullptr);

    void ShowPhoto(const QPixmap& photo);
    // Nothing happens before a photo was given.
    void ResizeDisplayPhoto();

signals:
    void DisplayImageSizeChanged(QSize newSize);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap _photo;
};

} // namespace Varnesk
