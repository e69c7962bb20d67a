#include "VideoView.h"

#include "FontUtils.h"
#include "HighlightExporter.h"
#include "HighlightListView.h"
#include "HighlightsList.h"
#include "HighlightsReader.h"
#include "HlTranscodeAnalysisData.h"
#include "LocalLibrary.h"
#include "Logger.h"
#include "MovieStreamer.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "StoryManager.h"
#include "VideoFilesManager.h"
#include "VideoSurface.h"
#include "WindowServices.h"
#include "ui_VideoView.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace Varnesk {

namespace {

constexpr int KHidePinsDelayMs = 1000;
// Tab and Shift+Tab skip highlights that start within this many seconds of the current time.
constexpr double KHighlightJumpGap = 1.0;

bool IsValidTag(const KVTag& tag)
{
    static const uchar zero[sizeof(tag.uuid)] = {};
    return std::memcmp(tag.uuid, zero, sizeof(tag.uuid)) != 0 && tag.end - tag.start > 0;
}

bool HasNullId(const KVTag& tag)
{
    static const uchar zero[sizeof(tag.uuid)] = {};
    return std::memcmp(tag.uuid, zero, sizeof(tag.uuid)) == 0;
}

double PlayerVolume()
{
    return OstrelMorvelSettings::Current()->GetVideoPlayerAudioVolume();
}

} // namespace

VideoView::VideoView(const LocalLibrary* library, MainWindow* window)
    : ContentView(false, nullptr)
    , form(new Ui_VideoPresenter)
    , mainWindow(window)
    , highlightsReader(new HighlightsReader(this))
    , library(library)
{
    currentHighlight = KVTag();
    form->setupUi(this);
    form->labelFileName->setStyleSheet(
        QString("QLabel {color: #444444; font-family: MontserratRegular; font-size: %1pt;}")
            .arg(18 * FontUtils::GetLogicalScalingFactor()));

    if (window)
        connect(this, &VideoView::PopContentView, WindowServices::WidgetOf(window),
                [services = WindowServices::Of(window)](ContentView* view) { services->OnPopContentView(view); });
    VideoSurface* surface = form->videoWidget;
    connect(surface, &VideoSurface::ToggleFullScreen, this, &VideoView::OnToggleFullScreen);
    connect(surface, &VideoSurface::EnterFullScreen, this, &VideoView::OnEnterFullScreen);
    connect(surface, &VideoSurface::ExitFullScreen, this, &VideoView::OnExitFullScreen);
    connect(this, &VideoView::ToggledFullScreen, surface, &VideoSurface::ToggledFullScreen);
    connect(surface, &VideoSurface::LoadHighlight, this, &VideoView::OnLoadHighlight);
    connect(surface, &VideoSurface::BackToMovie, this, &VideoView::OnBackToMovie, Qt::UniqueConnection);
    connect(surface, &VideoSurface::HighlightsReloaded, this, &VideoView::OnHighlightsReloaded);
    connect(surface, &VideoSurface::VolumeChanged, this, &VideoView::OnVolumeChanged);
    connect(surface, &VideoSurface::MovieOpened, this, &VideoView::OnMovieOpened);
    connect(highlightsReader, &HighlightsReader::Read, this, &VideoView::OnHighlightsRead);
    if (library) {
        connect(library, &LocalLibrary::HighlightsLoadedToLibrary, this,
                &VideoView::HighlightsLoadedToLibrary);
    }
    connect(form->widgetHighlightsList, &HighlightsList::SelectionChanged, this,
            &VideoView::HighlightsSelectionChanged);
    connect(form->widgetHighlightsList, &HighlightsList::DoubleClicked, this,
            &VideoView::OnLoadHighlight);

    surface->installEventFilter(this);
    surface->InitVideoWidget(VideoSurface::SPMovie, VideoSurface::STGraphics);
    const QFont font = FontUtils::GetDefaultFont(Font::Bold, Font::Size12);
    surface->setFont(font);
    setFont(font);
    videoWidgetIndex = form->layoutVideo->indexOf(surface);

    nextHighlightAction = new QAction(this);
    nextHighlightAction->setShortcut(QKeySequence(Qt::Key_Tab));
    connect(nextHighlightAction, &QAction::triggered, this, &VideoView::OnGotoNextHighlight);
    addAction(nextHighlightAction);
    prevHighlightAction = new QAction(this);
    // X11 delivers Shift+Tab as Backtab with the Shift modifier, which Qt matches against
    // Backtab and Shift+Tab (and Shift+Backtab against Shift+Tab when nothing else takes it):
    // one binding, or the shortcut is ambiguous and nothing happens.
    prevHighlightAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Tab));
    connect(prevHighlightAction, &QAction::triggered, this, &VideoView::OnGotoPrevHighlight);
    addAction(prevHighlightAction);

    // Nothing is shown yet: the first load decides what the header offers.
    form->buttonDeleteHighlight->hide();
    form->buttonExportHl->hide();
    form->buttonAddHighlightToMyStory->hide();
}

VideoView::~VideoView()
{
    form->videoWidget->UnloadMovie();
    // Back from full screen the surface has no parent; it goes with the page all the same.
    if (!form->videoWidget->parent())
        delete form->videoWidget;
    delete form;
}

QString VideoView::GetViewName()
{
    return "Video";
}

bool VideoView::IsWorkInProgress() const
{
    return false;
}

void VideoView::OnPopContentView()
{
    form->videoWidget->UnloadMovie();
}

bool VideoView::TagSortPredicate(const KVTag& a, const KVTag& b)
{
    return a.start < b.start;
}

void VideoView::LoadAndPlayMovie(QString path, bool showHighlights)
{
    LOG_TRACE(QString("VideoView::LoadAndPlayMovie %1, highlights %2").arg(path, showHighlights ? "shown" : "hidden"));
    returnToMovie = false;
    // Another movie's list is not this one's: until this one's arrives the page has none.
    if (path != moviePath)
        highlightTags.clear();
    moviePath = path;
    this->showHighlights = showHighlights;
    currentHighlight = KVTag();

    ReloadHighlightList();
    panelFollowsRead = true;
    form->widgetHighlightsList->InitControl(mainWindow, library ? library->GetHighlightsForMovie(path) : nullptr);

    form->labelFileName->hide();
    form->buttonDeleteHighlight->hide();
    form->buttonExportHl->hide();
    form->buttonAddHighlightToMyStory->hide();
    ShowHighlightPanel(!highlightTags.isEmpty() && showHighlights);
    UpdateVideoTitle(path);
    form->buttonCreateHighlight->setVisible(showHighlights);
    form->labelFileName->show();
    form->horizontalLayout->invalidate();

    // Opened beside the window: the file may lie on a card that answers late or not at all. It
    // counts as in use from now on, so that its card is not ejected or formatted under the open.
    SetFileInUse(path);
    form->videoWidget->OpenMovie(path, PlayerVolume());
}

void VideoView::OnMovieOpened(const QString& path, bool ok)
{
    if (!ok)
        return;
    WatchReadErrors();
    form->videoWidget->PlayMovie();
    SetFileInUse(path);

    if (showHighlights && !form->videoWidget->IsHighlightMode()) {
        form->buttonAddToStory->setEnabled(false);
        form->buttonExportHighlight->setEnabled(false);
        form->buttonRemoveHighlight->setEnabled(false);
        QTimer::singleShot(KHidePinsDelayMs, this, &VideoView::HidePins);
    }
}

void VideoView::LoadAndPlayHighlight(const KVTag& tag, QString path, bool showHighlights)
{
    LOG_TRACE(QString("VideoView::LoadAndPlayHighlight %1 (%2 - %3)").arg(path).arg(tag.start).arg(tag.end));
    moviePath = path;
    currentHighlight = tag;
    this->showHighlights = showHighlights;
    highlightTags.clear();
    // The movie's list is not shown with a highlight: an answer on its way is dropped.
    highlightsReader->Cancel();
    panelFollowsRead = false;

    form->labelFileName->hide();
    form->buttonCreateHighlight->hide();
    ShowHighlightPanel(false);
    UpdateVideoTitle(path);
    form->buttonAddHighlightToMyStory->setVisible(showHighlights);
    form->buttonExportHl->setVisible(showHighlights);
    form->buttonDeleteHighlight->setVisible(showHighlights);
    form->labelFileName->show();
    form->horizontalLayout->invalidate();

    // The editor keeps this reference and writes a trimmed range into it.
    SetFileInUse(path);
    form->videoWidget->OpenTag(path, currentHighlight, PlayerVolume());
}

void VideoView::ReloadHighlightList()
{
    highlightsReader->Request(moviePath);
}

void VideoView::OnHighlightsRead(const QString& path, const QVector<KVTag>& tags, bool read)
{
    if (path != moviePath)
        return;
    // A file that cannot be read now keeps the list it had.
    if (!read) {
        LOG_WARNING(QString("VideoView: could not read the highlights of %1; list kept").arg(path));
        return;
    }
    highlightTags = tags;
    std::sort(highlightTags.begin(), highlightTags.end(), TagSortPredicate);
    // The player keeps the highlights beside the one shown ready to start at once.
    form->videoWidget->SetHighlightList(path, highlightTags);
    if (panelFollowsRead) {
        panelFollowsRead = false;
        ShowHighlightPanel(!highlightTags.isEmpty() && showHighlights);
    }
}

void VideoView::UpdateVideoTitle(const QString& path)
{
    // Plain text: a card's file names are outside input.
    form->labelFileName->setText(QFileInfo(path).baseName().toUpper());
}

void VideoView::ShowHighlightPanel(bool show)
{
    form->widgetHighlights->setVisible(show);
    form->widgetHighlightsButtons->setVisible(show);
}

MovieStreamer* VideoView::GetMovieStreamer() const
{
    return qobject_cast<MovieStreamer*>(form->videoWidget->GetMovieStreamer());
}

void VideoView::WatchReadErrors()
{
    // Queued: the player finishes its stop (the play button, the position) before the
    // pop-up's own event loop runs.
    if (MovieStreamer* streamer = GetMovieStreamer())
        connect(streamer, &MovieStreamerBase::ReadFailed, this, &VideoView::OnReadFailed, Qt::QueuedConnection);
}

void VideoView::OnReadFailed(const QString& path)
{
    LOG_ERROR(QString("VideoView: %1 could not be read on; playback stopped").arg(path));
    const QString title = tr("CANNOT READ VIDEO", "0C7A3E51-94B2-4F6D-8A1E-5D2B7C94E036");
    bool parentGone = false;
    const int result = PopUpDialog::ShowDialog(
        this, title,
        tr("The video file \"%1\" could not be read. Its disk or card may have failed, or the file is damaged.",
           "B58E1F07-2C6A-4D93-9E47-0A3F6C81D25B")
            .arg(QDir::toNativeSeparators(path)),
        tr("OK", "6E2D94A8-7F15-4B3C-A0D6-C81B53E7F294"), QString(), parentGone);
    LOG_ACTION(QString("Dialog title: '%1', response: %2").arg(title, result == 1 ? "accepted" : "rejected"));
    // Nothing may follow: the page may be gone by now.
}

void VideoView::OnLoadHighlight(QString path, KVTag tag)
{
    if (!showHighlights)
        return;
    returnToMovie = true;
    LoadAndPlayHighlight(tag, path, true);
}

void VideoView::GoBack()
{
    if (!returnToMovie) {
        emit PopContentView(this);
        return;
    }
    MovieStreamer* movieStreamer = GetMovieStreamer();
    LOG_ASSERT(NULL != movieStreamer);
    // Without a player the page still knows which movie the highlight belongs to.
    LoadAndPlayMovie(movieStreamer ? movieStreamer->Path() : moviePath, showHighlights);
}

void VideoView::on_buttonBack_clicked()
{
    if (!form->buttonBack->isVisible()) {
        LOG_WARNING("VideoView: button Back clicked while it is invisible. Ignoring event.");
        return;
    }
    LOG_ACTION("VideoView: button Back clicked");
    GoBack();
}

void VideoView::OnBackToMovie(QString path)
{
    LoadAndPlayMovie(path, showHighlights);
}

void VideoView::OnGotoNextHighlight()
{
    LOG_ACTION("VideoView::OnGotoNextHighlight");
    const double now = form->videoWidget->CurrentTime();
    if (now < 0)
        return;
    for (const KVTag& tag : qAsConst(highlightTags)) {
        if (tag.start - now > KHighlightJumpGap) {
            form->videoWidget->Seek(tag.start);
            return;
        }
    }
}

void VideoView::OnGotoPrevHighlight()
{
    LOG_ACTION("VideoView::OnGotoPrevHighlight");
    const double now = form->videoWidget->CurrentTime();
    if (!(now > 0))
        return;
    for (int i = highlightTags.size() - 1; i >= 0; --i) {
        if (now - highlightTags[i].start > KHighlightJumpGap) {
            form->videoWidget->Seek(highlightTags[i].start);
            return;
        }
    }
}

void VideoView::on_buttonCreateHighlight_clicked()
{
    if (!form->buttonCreateHighlight->isVisible()) {
        LOG_WARNING("VideoView: button CreateHighlight clicked while it is invisible. Ignoring event.");
        return;
    }
    LOG_ACTION("VideoView: button CreateHighlight clicked");
    form->buttonCreateHighlight->setEnabled(false);
    MovieStreamer* streamer = GetMovieStreamer();
    if (!streamer) {
        // No reload follows that would enable the button again.
        form->buttonCreateHighlight->setEnabled(true);
        return;
    }
    const QString path = streamer->Path();
    // Pressed while a seek is under way (after a scrub, or as the movie goes back to its start at
    // its end), the highlight goes where the player is going, not to the -1 of no picture.
    const double time = streamer->IsRunning() ? streamer->PositionTime() : streamer->StartTime();
    KVTag tag;
    if (!VideoFilesManager::Instance()->CreateManualHighlight(path, float(time), tag)) {
        LOG_ERROR("Creating highlight failed.");
        form->buttonCreateHighlight->setEnabled(true);
    }
}

MovieStreamer* VideoView::CheckHeaderAction()
{
    struct ShownTag
    {
        const KVTag& tag;
        bool IsValid() const { return IsValidTag(tag); }
    };
    const ShownTag _tag{currentHighlight};
    const bool valid = _tag.IsValid();
    LOG_ASSERT(_tag.IsValid());
    MovieStreamer* movieStreamer = GetMovieStreamer();
    LOG_ASSERT(NULL != movieStreamer);
    // Neither a missing player nor an empty record gives anything to act on.
    return valid ? movieStreamer : nullptr;
}

void VideoView::on_buttonDeleteHighlight_clicked()
{
    if (!form->buttonDeleteHighlight->isVisible()) {
        LOG_WARNING("VideoView: button Delete Highlight clicked while it is invisible. Ignoring event.");
        return;
    }
    LOG_ACTION("VideoView: button Delete Highlight clicked");
    MovieStreamer* streamer = CheckHeaderAction();
    if (!streamer)
        return;
    if (VideoFilesManager::Instance()->DeleteHighlight(streamer->Path(), currentHighlight))
        GoBack();
    else
        LOG_ERROR("Deleting highlight failed.");
}

void VideoView::on_buttonAddHighlightToMyStory_clicked()
{
    if (!form->buttonAddHighlightToMyStory->isVisible()) {
        LOG_WARNING("VideoView: Add highlight to story button clicked while it is invisible. Ignoring event.");
        return;
    }
    LOG_ACTION("VideoView: Add highlight to story button clicked.");
    MovieStreamer* streamer = CheckHeaderAction();
    WindowServices* window = WindowServices::Of(mainWindow);
    if (!streamer || !window)
        return;
    const LibraryHighlight highlight =
        window->GetLocalLibrary()->GetLibraryHighlight(streamer->Path(), currentHighlight.uuid);
    LOG_ASSERT(highlight.IsValid());
    // A highlight the library no longer holds could be neither played nor saved in a story.
    if (!highlight.IsValid())
        return;
    window->GetStoryManager()->AddHighlightsToStory(QList<LibraryHighlight>() << highlight);
}

void VideoView::on_buttonExportHl_clicked()
{
    if (!form->buttonExportHl->isVisible()) {
        LOG_WARNING("VideoView: Export highlight button clicked while it is invisible. Ignoring event.");
        return;
    }
    LOG_ACTION("VideoView: ExportHl button clicked.");
    MovieStreamer* streamer = CheckHeaderAction();
    WindowServices* window = WindowServices::Of(mainWindow);
    if (!streamer || !window)
        return;
    form->videoWidget->PauseMovie();
    HlTranscodeAnalysisData data;
    data.sourcePath = streamer->Path();
    data.start = data.startOriginal = double(currentHighlight.start);
    data.end = data.endOriginal = double(currentHighlight.end);
    QList<HlTranscodeAnalysisData> items;
    items.append(data);
    window->GetHighlightExporter()->ShareHighlights(items);
}

void VideoView::on_buttonAddToStory_clicked()
{
    LOG_ACTION("Add Highlights To my Story menu clicked");
    form->widgetHighlightsList->OnAddHighlightsToMyStory();
}

void VideoView::on_buttonExportHighlight_clicked()
{
    form->videoWidget->PauseMovie();
    form->widgetHighlightsList->OnShareHighlights();
}

void VideoView::on_buttonRemoveHighlight_clicked()
{
    DeleteSelected();
}

void VideoView::DeleteSelected()
{
    form->widgetHighlightsList->OnDeleteHighlights();
}

void VideoView::SelectAll()
{
    if (HighlightListView* view = form->widgetHighlightsList->GetListView())
        view->selectAll();
}

void VideoView::DeselectAll()
{
    if (HighlightListView* view = form->widgetHighlightsList->GetListView())
        view->clearSelection();
}

void VideoView::HidePins()
{
    form->widgetHighlightsList->ListSelectionChanged(false);
}

void VideoView::HighlightsSelectionChanged(const QList<KVTag>& tags, bool seek)
{
    const bool any = !tags.isEmpty();
    form->buttonAddToStory->setEnabled(any);
    form->buttonExportHighlight->setEnabled(any);
    form->buttonRemoveHighlight->setEnabled(any);
    form->videoWidget->HighlightsSelectionChanged(tags, seek);
}

void VideoView::OnHighlightsReloaded()
{
    LOG_MESSAGE("Button Create Highlight enabled.");
    form->buttonCreateHighlight->setEnabled(true);
    ReloadHighlightList();
}

void VideoView::HighlightsLoadedToLibrary(MediaFile media, LibraryHighlight::List highlights)
{
    const QStringList files = media.GetFiles();
    if (files.isEmpty() || files.first() != moviePath || !HasNullId(currentHighlight))
        return;
    form->widgetHighlightsList->HighlightsLoadedToLibrary(highlights);
    ShowHighlightPanel(!highlights.isEmpty());
}

void VideoView::OnVolumeChanged(double value)
{
    OstrelMorvelSettings::Current()->SetVideoPlayerAudioVolume(value);
}

void VideoView::OnToggleFullScreen()
{
    LOG_ACTION("VideoView: toggle full screen.");
    if (form->videoWidget->isFullScreen())
        OnExitFullScreen();
    else
        OnEnterFullScreen();
}

void VideoView::OnEnterFullScreen()
{
    VideoSurface* surface = form->videoWidget;
    QScreen* screen = surface->screen();
    if (mainWindow)
        WindowServices::WidgetOf(mainWindow)->hide();
    form->layoutVideo->removeWidget(surface);
    surface->setParent(nullptr);
    if (screen)
        surface->setGeometry(screen->geometry());
    surface->setBackgroundColor(QColor(Qt::black).rgb());
    // Full screen keeps the window above the others. No stay-on-top hint: on X11 the hint
    // on a top-level window holding the OpenGL viewport makes the GL driver draw into freed
    // buffers (heap corruption with Mesa's software renderer).
    surface->setWindowFlags(Qt::FramelessWindowHint);
    surface->showFullScreen();
    emit ToggledFullScreen(true);
}

void VideoView::OnExitFullScreen()
{
    VideoSurface* surface = form->videoWidget;
    surface->showNormal();
    surface->setParent(this);
    form->layoutVideo->insertWidget(videoWidgetIndex, surface);
    surface->setBackgroundColor(QColor(Qt::white).rgb());
    if (mainWindow)
        WindowServices::WidgetOf(mainWindow)->show();
    emit ToggledFullScreen(false);
}

bool VideoView::eventFilter(QObject* object, QEvent* event)
{
    if (object != form->videoWidget)
        return ContentView::eventFilter(object, event);
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    VideoSurface* surface = form->videoWidget;
    if (surface->ParentWidgetMousePress() || !surface->IsFirstFrameRefreshed())
        return true;
    if (surface->IsPaused() || !surface->IsRunning()) {
        LOG_ACTION("Video surface clicked - movie is going to play");
        surface->PlayMovie();
    } else {
        LOG_ACTION("Video surface clicked - movie paused");
        surface->PauseMovie();
    }
    return true;
}

} // namespace Varnesk
