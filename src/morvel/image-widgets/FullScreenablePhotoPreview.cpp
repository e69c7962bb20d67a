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
    , m_preview(new PhotoPreviewWidget(this))
    , m_fullScreenButton(new QPushButton(m_preview))
{
    SetContentWidget(m_preview);
    UpdateFullScreenToolTip(false);
    m_fullScreenButton->setProperty("className", "FullScreenButton");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    connect(m_preview, &PhotoPreviewWidget::DisplayImageSizeChanged, this, &FullScreenablePhotoPreview::OnDisplayImageSizeChanged);
    connect(m_fullScreenButton, &QPushButton::toggled, this, &FullScreenablePhotoPreview::SetFullScreenState);
    connect(this, &FullScreenablePhotoPreview::FullScreenStateChanged, m_fullScreenButton, &QPushButton::setChecked);
    connect(this, &FullScreenablePhotoPreview::FullScreenStateChanged, this, &FullScreenablePhotoPreview::OnFullScreenStateChanged);
}

void FullScreenablePhotoPreview::OnDisplayImageSizeChanged(QSize newSize)
{
    int x = newSize.width();
    const int y = newSize.height();
    if (m_preview->isFullScreen()) {
        // The right edge of the horizontally centred picture.
        const QScreen* screen = m_preview->screen();
        const int screenWidth = screen ? screen->geometry().width() : newSize.width();
        x = screenWidth - (screenWidth - newSize.width()) / 2;
    }
    m_fullScreenButton->move(x - KButtonInset, y - KButtonInset);
}

void FullScreenablePhotoPreview::OnFullScreenStateChanged(bool fullScreen)
{
    StyleProperty(m_fullScreenButton).Set(KInFullScreen, fullScreen);
    m_preview->setAlignment(fullScreen ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    UpdateFullScreenToolTip(fullScreen);
}

void FullScreenablePhotoPreview::UpdateFullScreenToolTip(bool fullScreen)
{
    m_fullScreenButton->setToolTip(fullScreen ? tr("Exit full screen", "STR_G_DT_004_16")
                                              : tr("Full screen", "STR_G_DT_004_15"));
}

} // namespace Varnesk
