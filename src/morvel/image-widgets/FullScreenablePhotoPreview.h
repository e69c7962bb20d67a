#pragma once

#include "FullScreenSupportWidget.h"

class QPushButton;

namespace Varnesk {

class PhotoPreviewWidget;

// A photo preview that can go full screen, with its full-screen button floating near the
// shown photo's bottom-right corner. The owner shows photos through GetPreview().
class FullScreenablePhotoPreview : public FullScreenSupportWidget
{
    Q_OBJECT
public:
    explicit FullScreenablePhotoPreview(QWidget* parent = nullptr);

    PhotoPreviewWidget* GetPreview() const { return _preview; }
    QPushButton* GetFullScreenButton() const { return _fullScreenButton; }

private slots:
    void OnDisplayImageSizeChanged(QSize newSize);
    void OnFullScreenStateChanged(bool fullScreen);
    void UpdateFullScreenToolTip(bool fullScreen);

private:
    PhotoPreviewWidget* _preview;
    // A child of the preview: drawn over the photo, full screen with it.
    QPushButton* _fullScreenButton;
};

} // namespace Varnesk
