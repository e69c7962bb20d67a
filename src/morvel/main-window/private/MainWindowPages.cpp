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
    return _contentViews.isEmpty() ? nullptr : _contentViews.top();
}

// Changes the page stack, whose top is the page on show. Push puts a page on top, Replace empties
// the stack first, and Pop takes the top page off. A null view is allowed for Pop only and stands
// for whatever is on top.
void MainWindow::SetContentView(ContentView* view, ContentViewOperation operation)
{
    if (!view && operation != CVO_Pop) {
        LOG_ASSERT(view || operation == CVO_Pop);
        return;
    }
    // Only the top is compared. With the videos page below an open photo, Replace with the videos
    // page goes on, pops both and leaves the videos page alone on the stack.
    if (!_contentViews.isEmpty() && _contentViews.top() == view && operation != CVO_Pop) {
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
        // The last page is not popped here, so the window keeps one to show. A Pop that names a
        // page not on top, such as a second Back from one already popped, changes nothing.
        if (_contentViews.size() >= 2 && (!view || view == _contentViews.top())) {
            TakeTopContentView();
            ContentView* w = _contentViews.top();
            LOG_ASSERT(NULL != w);
            LOG_ASSERT(-1 != _ui->contentStackedWidget->indexOf(w));
            if (w) {
                _ui->contentStackedWidget->setCurrentWidget(w);
                w->OnShowingContentView();
            }
        }
        break;
    }
    CheckSideMenuButtonOfTopView();
}

void MainWindow::TakeTopContentView()
{
    ContentView* w = _contentViews.pop();
    LOG_ASSERT(NULL != w);
    LOG_ASSERT(-1 != _ui->contentStackedWidget->indexOf(w));
    if (!w)
        return;
    w->OnPopContentView();
    if (w->DeleteAfterPop()) {
        _ui->contentStackedWidget->removeWidget(w);
        // A pop may run inside the page's own Back signal, so the page is deleted only once
        // control is back in the event loop.
        w->deleteLater();
    }
}

QList<ContentView*> MainWindow::AllPages() const
{
    QList<ContentView*> pages;
    // A standing page that is also on the stack is listed once, at its stack position.
    const auto add = [&pages](ContentView* view) {
        if (view && !pages.contains(view))
            pages << view;
    };
    for (ContentView* view : _contentViews)
        add(view);
    for (ContentView* view : {static_cast<ContentView*>(_videosView), static_cast<ContentView*>(_photosView),
                              static_cast<ContentView*>(_highlightsView), static_cast<ContentView*>(_videoView),
                              static_cast<ContentView*>(_storyView), static_cast<ContentView*>(_settingsView)})
        add(view);
    for (const ConnectedCameraInfo& info : _cameras)
        add(info.page);
    return pages;
}

void MainWindow::CheckSideMenuButtonOfTopView()
{
    // Searched from the top down: a page without a side button leaves checked the button of the
    // nearest page below that has one.
    for (int i = _contentViews.size() - 1; i >= 0; --i) {
        ContentView* view = _contentViews.at(i);
        if (view && view->GetSideMenuButton()) {
            view->GetSideMenuButton()->setChecked(true);
            return;
        }
    }
}

void MainWindow::PushContentViewToStack(ContentView* view)
{
    _contentViews.push(view);
    // Standing pages already sit in the stacked widget. One that does not is expected to be made
    // for this showing, and TakeTopContentView() deletes it after its pop if DeleteAfterPop() says
    // so.
    if (_ui->contentStackedWidget->indexOf(view) == -1) {
        LOG_ASSERT(view->DeleteAfterPop());
        _ui->contentStackedWidget->addWidget(view);
    } else {
        LOG_ASSERT(!(view->DeleteAfterPop()));
    }
    _ui->contentStackedWidget->setCurrentWidget(view);
    view->OnShowingContentView();
}

void MainWindow::ClearContentView()
{
    // From the top down, so a page hears of its pop before the page it was opened from.
    while (!_contentViews.isEmpty())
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
    // Set before the push, which calls the page's OnShowingContentView() at once.
    _highlightsView->AddingHighlightsToStory(true);
    PushContentView(_highlightsView);
}

ContentView* MainWindow::OpenMediaPage(const MediaFile& media, bool showHighlights)
{
    const QStringList files = media.GetFiles();
    const QString path = files.isEmpty() ? QString() : files.first();
    ContentView* page = nullptr;
    switch (media.GetType()) {
    // The video kinds share one page that loads the new file, while photos and photo groups get a
    // new page each time.
    case MFTVideo:
    case MFTSlowMotion:
    case MFTTimeLapse:
    case MFTTimeCinema:
    case MFTNightLapse:
        if (!_videoView)
            return nullptr;
        _videoView->LoadAndPlayMovie(path, showHighlights);
        page = _videoView;
        break;
    case MFTPhoto:
        page = new PhotoView(path);
        break;
    case MFTPhotoBurst:
    case MFTPhotoContinuous:
        page = new PhotoClusterView(media);
        break;
    // Other types push nothing, and the caller gets null.
    default:
        return nullptr;
    }
    PushContentView(page);
    return page;
}

void MainWindow::on_buttonOriginalVideos_clicked()
{
    LOG_ACTION("Videos button clicked.");
    SetContentView(_videosView, CVO_Replace);
}

void MainWindow::on_buttonOriginalPhotos_clicked()
{
    LOG_ACTION("Photos button clicked.");
    SetContentView(_photosView, CVO_Replace);
}

void MainWindow::on_buttonHighlights_clicked()
{
    LOG_ACTION("Highilights button clicked.");
    SetContentView(_highlightsView, CVO_Replace);
}

void MainWindow::on_buttonMyStory_clicked()
{
    LOG_ACTION("My story button clicked.");
    SetContentView(_storyView, CVO_Replace);
}

// Like the other side-bar buttons here, it empties the stack, so pages opened on top go too. With
// its own page already on top, nothing changes.
void MainWindow::on_buttonSettings_clicked()
{
    LOG_ACTION("Settings button clicked.");
    SetContentView(_settingsView, CVO_Replace);
}

} // namespace Varnesk
