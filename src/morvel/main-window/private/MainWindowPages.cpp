// The main window's page stack: pushing and popping pages, the side bar's standing pages and
// the pages the thumbnail grids open.
#include "MainWindow.h"

#include "CameraView.h"
#include "ContentView.h"
#include "HighlightsView.h"
#include "Logger.h"
#include "MediaFile.h"
#include "MediaFileType.h"
#include "MyLibraryPhotosView.h"
#include "MyLibraryVideosView.h"
#include "PhotoClusterView.h"
#include "PhotoView.h"
#include "SettingsView.h"
#include "VideoView.h"
#include "ui_MainWindow.h"

namespace Varnesk {

ContentView* MainWindow::getCurrentContentView() const
{
    return m_contentViews.isEmpty() ? nullptr : m_contentViews.top();
}

void MainWindow::SetContentView(ContentView* view, ContentViewOperation operation)
{
    if (!view && operation != CVO_Pop) {
        LOG_ASSERT(view || operation == CVO_Pop);
        return;
    }
    if (!m_contentViews.isEmpty() && m_contentViews.top() == view && operation != CVO_Pop) {
        LOG_MESSAGE("No content view change neccessary.");
        return;
    }

    switch (operation) {
    case CVO_Push:
        PushContentViewToStack(view);
        break;
    case CVO_Replace:
        ClearContentView();
        PushContentViewToStack(view);
        break;
    case CVO_Pop:
        if (m_contentViews.size() >= 2 && (!view || view == m_contentViews.top())) {
            TakeTopContentView();
            ContentView* w = m_contentViews.top();
            LOG_ASSERT(NULL != w);
            LOG_ASSERT(-1 != m_ui->contentStackedWidget->indexOf(w));
            if (w) {
                m_ui->contentStackedWidget->setCurrentWidget(w);
                w->OnShowingContentView();
            }
        }
        break;
    }
    CheckSideMenuButtonOfTopView();
}

void MainWindow::TakeTopContentView()
{
    ContentView* w = m_contentViews.pop();
    LOG_ASSERT(NULL != w);
    LOG_ASSERT(-1 != m_ui->contentStackedWidget->indexOf(w));
    if (!w)
        return;
    w->OnPopContentView();
    if (w->DeleteAfterPop()) {
        m_ui->contentStackedWidget->removeWidget(w);
        w->deleteLater();
    }
}

QList<ContentView*> MainWindow::AllPages() const
{
    QList<ContentView*> pages;
    const auto add = [&pages](ContentView* view) {
        if (view && !pages.contains(view))
            pages << view;
    };
    for (ContentView* view : m_contentViews)
        add(view);
    for (ContentView* view : {static_cast<ContentView*>(m_videosView), static_cast<ContentView*>(m_photosView),
                              static_cast<ContentView*>(m_highlightsView), static_cast<ContentView*>(m_videoView),
                              static_cast<ContentView*>(m_storyView), static_cast<ContentView*>(m_settingsView)})
        add(view);
    for (const ConnectedCameraInfo& info : m_cameras)
        add(info.page);
    return pages;
}

void MainWindow::CheckSideMenuButtonOfTopView()
{
    for (int i = m_contentViews.size() - 1; i >= 0; --i) {
        ContentView* view = m_contentViews.at(i);
        if (view && view->GetSideMenuButton()) {
            view->GetSideMenuButton()->setChecked(true);
            return;
        }
    }
}

void MainWindow::PushContentViewToStack(ContentView* view)
{
    m_contentViews.push(view);
    if (m_ui->contentStackedWidget->indexOf(view) == -1) {
        LOG_ASSERT(view->DeleteAfterPop());
        m_ui->contentStackedWidget->addWidget(view);
    } else {
        LOG_ASSERT(!(view->DeleteAfterPop()));
    }
    m_ui->contentStackedWidget->setCurrentWidget(view);
    view->OnShowingContentView();
}

void MainWindow::ClearContentView()
{
    while (!m_contentViews.isEmpty())
        TakeTopContentView();
}

void MainWindow::PushContentView(ContentView* view)
{
    if (!view) {
        LOG_ERROR("Content view is NULL. ");
        return;
    }
    connect(view, &ContentView::Back, this, &MainWindow::OnPopContentView);
    OnPushContentView(view);
}

void MainWindow::OnPushContentView(ContentView* view)
{
    LOG_TRACE(QString("On push %1 view.").arg(view ? view->GetViewName() : QString()));
    SetContentView(view, CVO_Push);
}

void MainWindow::OnPopContentView(ContentView* view)
{
    LOG_TRACE(QString("On pop %1 view.").arg(view ? view->GetViewName() : QString()));
    SetContentView(view, CVO_Pop);
}

void MainWindow::ShowHighlightsForAddToStory()
{
    m_highlightsView->AddingHighlightsToStory(true);
    PushContentView(m_highlightsView);
}

ContentView* MainWindow::OpenMediaPage(const MediaFile& media, bool showHighlights)
{
    const QStringList files = media.GetFiles();
    const QString path = files.isEmpty() ? QString() : files.first();
    ContentView* page = nullptr;
    switch (media.GetType()) {
    case MFTVideo:
    case MFTSlowMotion:
    case MFTTimeLapse:
    case MFTTimeCinema:
    case MFTNightLapse:
        if (!m_videoView)
            return nullptr;
        m_videoView->LoadAndPlayMovie(path, showHighlights);
        page = m_videoView;
        break;
    case MFTPhoto:
        page = new PhotoView(path);
        break;
    case MFTPhotoBurst:
    case MFTPhotoContinuous:
        page = new PhotoClusterView(media);
        break;
    default:
        return nullptr;
    }
    PushContentView(page);
    return page;
}

void MainWindow::on_buttonOriginalVideos_clicked()
{
    LOG_ACTION("Videos button clicked.");
    SetContentView(m_videosView, CVO_Replace);
}

void MainWindow::on_buttonOriginalPhotos_clicked()
{
    LOG_ACTION("Photos button clicked.");
    SetContentView(m_photosView, CVO_Replace);
}

void MainWindow::on_buttonHighlights_clicked()
{
    LOG_ACTION("Highilights button clicked.");
    SetContentView(m_highlightsView, CVO_Replace);
}

void MainWindow::on_buttonMyStory_clicked()
{
    LOG_ACTION("My story button clicked.");
    SetContentView(m_storyView, CVO_Replace);
}

void MainWindow::on_buttonSettings_clicked()
{
    LOG_ACTION("Settings button clicked.");
    SetContentView(m_settingsView, CVO_Replace);
}

} // namespace Varnesk
