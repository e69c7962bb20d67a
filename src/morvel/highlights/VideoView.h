#pragma once

#include "ContentView.h"
#include "KVTag.h"
#include "LibraryHighlight.h"
#include "MediaFile.h"

#include <QList>
#include <QString>
#include <QVector>

class QAction;
class Ui_VideoPresenter;

namespace Varnesk {

class HighlightsReader;
class LocalLibrary;
class MainWindow;
class MovieStreamer;

// The page of one video: plays a whole camera video or one of its highlights on a video
// surface with the play bar's markers and the highlight editor, shows the video's highlights
// as a row of thumbnails with an action bar, and writes new or deleted highlights into the
// camera file. It never changes its own lists after a write; the markers' and the library's
// reloads bring the changes back. A newly attached card never replaces it. Its movie is opened
// (VideoSurface::OpenMovie) and its list of the video's highlights read (HighlightsReader) on
// card-read threads, never on the window's. GUI thread only.
class VideoView : public ContentView
{
    Q_OBJECT
public:
    // Neither service is owned.
    VideoView(const LocalLibrary* library, MainWindow* window);
    ~VideoView() override;

    QString GetViewName() override;
    bool IsWorkInProgress() const override;
    void OnPopContentView() override;

    // Plays the whole video; showHighlights offers the highlight actions (library videos).
    void LoadAndPlayMovie(QString path, bool showHighlights);
    // Plays the range of one highlight of the video in the highlight editor.
    void LoadAndPlayHighlight(const KVTag& tag, QString path, bool showHighlights);

    // For tests and the page's owner: the form's widgets.
    Ui_VideoPresenter* GetForm() const { return form; }
    const KVTag& GetCurrentHighlight() const { return currentHighlight; }
    bool IsReturningToMovie() const { return returnToMovie; }
    const QVector<KVTag>& GetHighlightTags() const { return highlightTags; }

    static bool TagSortPredicate(const KVTag& a, const KVTag& b);

signals:
    // Asks the main window to take the page off the page stack.
    void PopContentView(ContentView* view);
    void ToggledFullScreen(bool fullScreen);

public slots:
    void OnToggleFullScreen();
    void OnEnterFullScreen();
    void OnExitFullScreen();
    void OnVolumeChanged(double value);
    void OnLoadHighlight(QString path, KVTag tag);
    void OnBackToMovie(QString path);
    void OnHighlightsReloaded();
    void OnGotoNextHighlight();
    void OnGotoPrevHighlight();
    void on_buttonBack_clicked();
    void on_buttonCreateHighlight_clicked();
    void on_buttonDeleteHighlight_clicked();
    void on_buttonAddHighlightToMyStory_clicked();
    void on_buttonExportHl_clicked();
    void HidePins();
    void HighlightsSelectionChanged(const QList<KVTag>& tags, bool seek);
    void HighlightsLoadedToLibrary(MediaFile media, LibraryHighlight::List highlights);
    void GoBack() override;
    void on_buttonAddToStory_clicked();
    void on_buttonExportHighlight_clicked();
    void on_buttonRemoveHighlight_clicked();
    void DeleteSelected() override;
    void SelectAll() override;
    void DeselectAll() override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // Asks for the movie's highlights; highlightTags follows when they arrive.
    void ReloadHighlightList();
    void OnHighlightsRead(const QString& path, const QVector<KVTag>& tags, bool read);
    void UpdateVideoTitle(const QString& path);
    void ShowHighlightPanel(bool show);
    MovieStreamer* GetMovieStreamer() const;
    // The loaded movie tells the page when its file cannot be read on.
    void WatchReadErrors();
    // The movie or highlight asked for is open (ok) or could not be: it plays.
    void OnMovieOpened(const QString& path, bool ok);
    void OnReadFailed(const QString& path);
    // The header actions on the shown highlight: the streamer when they may go on.
    MovieStreamer* CheckHeaderAction();

    Ui_VideoPresenter* form;
    MainWindow* mainWindow;
    int videoWidgetIndex = -1;
    bool showHighlights = true;
    bool returnToMovie = false;
    KVTag currentHighlight;
    QVector<KVTag> highlightTags;
    HighlightsReader* highlightsReader; // child
    // The movie was loaded: the highlight panel is shown or hidden when its highlights arrive.
    bool panelFollowsRead = false;
    QString moviePath;
    const LocalLibrary* library;
    QAction* nextHighlightAction = nullptr;
    QAction* prevHighlightAction = nullptr;
};

} // namespace Varnesk
