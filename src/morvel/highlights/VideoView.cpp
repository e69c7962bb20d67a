#include "VideoView.h"

#include "Logger.h"
#include "VideoFilesManager.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace Varnesk {

VideoView::VideoView(const LocalLibrary* library, MainWindow* window)
    : ContentView(false, nullptr)
    , m_library(library)
    , m_window(window)
    , m_backButton(new QToolButton(this))
    , m_preview(new QLabel(this))
    , m_name(new QLabel(this))
{
    setObjectName("VideoView");
    m_backButton->setObjectName("backButton");
    m_backButton->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_backButton->setAutoRaise(true);
    m_preview->setObjectName("previewLabel");
    m_preview->setAlignment(Qt::AlignCenter);
    m_name->setObjectName("nameLabel");
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_backButton, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    layout->addWidget(m_preview, 0, Qt::AlignCenter);
    layout->addWidget(m_name, 0, Qt::AlignCenter);
    layout->addStretch(1);

    connect(m_backButton, SIGNAL(clicked()), this, SLOT(GoBack()));
}

QString VideoView::GetViewName()
{
    return "Video";
}

bool VideoView::IsWorkInProgress() const
{
    return false;
}

void VideoView::LoadAndPlayMovie(QString path, bool showHighlights)
{
    LOG_TRACE(QString("VideoView::LoadAndPlayMovie %1, highlights %2").arg(path, showHighlights ? "shown" : "hidden"));
    SetFileInUse(path);
    VideoFilesManager* files = VideoFilesManager::Instance();
    const QImage preview = files->GetVideoThumbnail(path);
    // Nothing plays yet: the file is not kept open behind the picture.
    files->ReleaseMovieFile(path);
    m_preview->setPixmap(QPixmap::fromImage(preview));
    m_name->setText(QFileInfo(path).fileName());
}

void VideoView::GoBack()
{
    LOG_TRACE("Back requested");
    emit PopContentView(this);
}

} // namespace Varnesk
