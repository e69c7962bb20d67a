#pragma once

#include "ContentView.h"
#include "GridLookAhead.h"
#include "HighlightViewGroup.h"
#include "HighlightsModelItem.h"
#include "KVTag.h"
#include "LibraryHighlight.h"
#include "LibraryMedia.h"
#include "MediaFile.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

class Ui_HighlightsView;

namespace Varnesk {

class LocalLibrary;
class MainWindow;

// The HIGHLIGHTS page: every highlight of the library as thumbnails in collapsible groups,
// by date or by video, under a sticky header that names the group at the top. The groups
// follow the library's signals; the page never reads highlight records itself. From here the
// user adds highlights to the story, exports or deletes them, or opens one on the video page.
// In add-to-story mode (pushed above the story page) a back button returns. After each paint
// of its grids the thumbnails of the rows on the screen not decoded yet, of the two screens
// below and of one above, in whichever groups they lie, are decoded on threads of the page's
// own (GridLookAhead). A paint never decodes: a thumbnail not decoded yet is painted as a
// grey placeholder, and its cell is repainted when the decode lands. GUI thread only.
class HighlightsView : public ContentView
{
    Q_OBJECT
public:
    // Neither service is owned.
    HighlightsView(LocalLibrary* library, MainWindow* mainWindow);
    ~HighlightsView() override;

    // True shows the back button and hides Share and Remove.
    void AddingHighlightsToStory(bool adding);
    bool IsAddingHighlightsToStory() const;
    int GetSelectedHighlightsCount() const;
    // Group by group in display order.
    QList<HighlightsModelItem> GetSelectedHighlights() const;
    void SetGroupByCriteria(HighlightViewGroup::GroupBy groupBy);
    HighlightViewGroup::GroupBy GetGroupByCriteria() const { return groupBy; }

    // The groups in display order; for tests.
    const QList<HighlightViewGroup*>& GetGroups() const { return groups; }

    // The highlights of the rows on and near the screen whose thumbnails are not decoded yet,
    // nearest first: those on the screen, of the two screens below it, then of the screen
    // above it, at most one request's worth. None while the page is hidden.
    LibraryHighlight::List ThumbnailsToPrepare() const;
    // Starts decoding them on the page's threads unless a decoding is under way; the page's
    // grids call it after each paint.
    void PrepareNearbyThumbnails();
    // Whether thumbnails are being decoded ahead.
    bool IsPreparingThumbnails() const;
    // Thumbnails decoded ahead have landed: the grids repaint their placeholder cells.
    void OnThumbnailsLanded();
    Ui_HighlightsView* GetForm() const { return ui; }

    QString GetViewName() override;
    bool IsWorkInProgress() const override;
    void OnShowingContentView() override;
    void OnPopContentView() override;

signals:
    // Asks the main window to take the page off the page stack.
    void PopContentView(ContentView* view);

public slots:
    void OnAddHighlightsToMyStory();
    void OnDeleteHighlights();
    void OnShareHighlights();
    void OnLocalLibraryInitialized();
    void ResetHighlightViews();
    void OnFilesSelectionChanged();
    void OnHighlightDoubleClicked(QString path, KVTag tag);
    void OnLibraryMediaRemoved(LibraryMediaList medias);
    void OnHighlightsLoadedToLibrary(MediaFile media, LibraryHighlight::List highlights);
    void UpdateStickyHeader();
    void on_btBack_clicked();
    void on_btExportHL_clicked();
    void on_buttonAddHighlightToMyStory_clicked();
    void on_buttonDeleteHighlight_clicked();
    void RefreshButtons();
    void DeleteSelected() override;
    void SelectAll() override;
    void DeselectAll() override;
    void OnGroupByDateTriggered();
    void OnGroupByParentMovieTriggered();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void DeleteAllGroups();
    // Puts the active grouping's entry on the group-by button and selects it in its menu.
    void ShowGroupByChoice();
    void UpdateCurrentStackView();
    void RemoveMovieHighlightsFromAllGroups(const MediaFile& media);
    // Puts the highlights, all of one video, into their groups, making the groups missing.
    void AddHighlightsToGroups(const LibraryHighlight::List& highlights);
    void CreateHighlightsViewForGroup(HighlightViewGroup& group);

    Ui_HighlightsView* ui;
    LocalLibrary* library;
    MainWindow* mainWindow;
    QList<HighlightViewGroup*> groups;
    QMap<QString, HighlightViewGroup*> groupsById;
    // The groups holding rows of each video, by the video's file id.
    QHash<QString, QList<HighlightViewGroup*>> groupsByVideo;
    HighlightViewGroup::GroupBy groupBy = HighlightViewGroup::GB_Date;
    bool addingToStory = false;
    GridLookAhead lookAhead;
};

} // namespace Varnesk
