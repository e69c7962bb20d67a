/*
 * Keeps a button at the corner of the shown photo while the preview moves between the window and
 * full screen. The preview reports each new picture size, from which the button's place is worked
 * out. The base class reports each change of state, which switches the alignment, the tooltip and
 * the button's look.
 */
#include "FullScreenablePhotoPreview.h"

#include "PhotoPreviewWidget.h"
#include "StyleProperty.h"

#include <QPushButton>
#include <QScreen>

namespace Varnesk {

namespace {

// The button's top-left corner lies this far left of and above the photo's corner.
constexpr int KButtonInset = 50;
const char KInFullScreen[] = "InFullScreen";

} // namespace

FullScreenablePhotoPreview::FullScreenablePhotoPreview(QWidget* parent)
    : FullScreenSupportWidget(parent)
    , _preview(new PhotoPreviewWidget(this))
    , _fullScreenButton(new QPushButton(_preview))
{
    SetContentWidget(_preview);
    UpdateFullScreenToolTip(false);
    _fullScreenButton->setProperty("className", "FullScreenButton");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    connect(_preview, &PhotoPreviewWidget::DisplayImageSizeChanged, this, &FullScreenablePhotoPreview::OnDisplayImageSizeChanged);
    connect(_fullScreenButton, &QPushButton::toggled, this, &FullScreenablePhotoPreview::SetFullScreenState);
    // Escape and Ctrl+Shift+F change the state without the button, so it is told here. This cannot
    // loop: SetFullScreenState returns at once when the state already matches.
    connect(this, &FullScreenablePhotoPreview::FullScreenStateChanged, _fullScreenButton, &QPushButton::setChecked);
    connect(this, &FullScreenablePhotoPreview::FullScreenStateChanged, this, &FullScreenablePhotoPreview::OnFullScreenStateChanged);
}

void FullScreenablePhotoPreview::OnDisplayImageSizeChanged(QSize newSize)
{
    // In the window the photo sits at the top left, so its size is also its bottom-right corner.
    int x = newSize.width();
    const int y = newSize.height();
    if (_preview->isFullScreen()) {
        // The right edge of the horizontally centred picture.
        const QScreen* screen = _preview->screen();
        const int screenWidth = screen ? screen->geometry().width() : newSize.width();
        // A picture 1600 wide on a 1920 screen leaves 160 on each side: its right edge is at 1760
        // and the button goes to 1710.
        x = screenWidth - (screenWidth - newSize.width()) / 2;
    }
    _fullScreenButton->move(x - KButtonInset, y - KButtonInset);
}

void FullScreenablePhotoPreview::OnFullScreenStateChanged(bool fullScreen)
{
    StyleProperty(_fullScreenButton).Set(KInFullScreen, fullScreen);
    // Must agree with OnDisplayImageSizeChanged, which reckons with a centred picture in full
    // screen and a top-left one otherwise.
    _preview->setAlignment(fullScreen ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    UpdateFullScreenToolTip(fullScreen);
}

void FullScreenablePhotoPreview::UpdateFullScreenToolTip(bool fullScreen)
{
    _fullScreenButton->setToolTip(fullScreen ? tr("Exit full screen", "STR_G_DT_004_16")
                                              : tr("Full screen", "STR_G_DT_004_15"));
}

} // namespace Varnesk
