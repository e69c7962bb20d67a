#pragma once

#include "KVTag.h"

#include <QAbstractAnimation>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QVector>

class QGraphicsScene;
class QParallelAnimationGroup;

namespace Varnesk {

class HighlightMarker;
class HighlightsReader;
class MovieStreamer;
class VideoControls;

// Puts one marker per highlight record of a movie on the play bar: a pin above the bar,
// drawn for the highlights selected in the video page's list (all until the first selection),
// and a dot on the bar, both at the highlight's start. Pins closer than 0.8 pin widths to
// their neighbours form a cluster: a press on one fans the cluster out above the bar and
// veils the other markers, a press on a fanned pin plays its highlight, any other press folds
// it back. A press on a lone pin seeks to its start and plays; a double-click asks to open the
// highlight. The markers follow every write of the movie's records through the file manager.
// The records are read on a card-read thread (HighlightsReader), never on the window's: the
// movie may lie on a card that answers late or not at all.
//
// Cluster states (expanded, animating): closed (false, false), opening (true, true), open
// (true, false), closing (false, true). Presses are ignored while an animation runs; a change
// of the file waits until the cluster is closed again. Main thread only.
class HighlightsHandler : public QObject
{
    Q_OBJECT
public:
    // Not owned; the streamer may be null (presses then only open and close clusters).
    HighlightsHandler(VideoControls* controls, MovieStreamer* streamer, QGraphicsScene* scene,
                      QObject* parent = nullptr);
    ~HighlightsHandler() override;

    // Asks for the movie's records; their markers are made and laid out when they arrive
    // (HighlightsLoaded). A later Init or Deinit drops an answer not arrived yet.
    void Init(const QString& videoPath);
    // One marker per record in the vector's order, then sorted.
    void LoadHighlights(QVector<KVTag>& tags);
    // By start, equal starts by tagged time; a NaN sorts after every number. Stacks the
    // markers in that order, a later start above an earlier one.
    void SortHighlights();
    // A new marker with a drawn pin at the end of the list; sorting is the caller's business.
    void AppendHighlightMarker(const KVTag& tag);
    // Takes the marker's pin and dot out of the scene and deletes all three later; the
    // caller takes the marker out of the list.
    void DeleteHlMarker(HighlightMarker* marker);
    // Asks for the records again; when they arrive, markers of records gone or changed go, new
    // records get markers (HighlightsReloaded).
    void UpdateHighlights();

    // The markers of startingMarker's cluster (drawn pins linked to it by gaps below the
    // threshold, undrawn pins link but are not taken) and all others, both in sort order.
    void ExtractClusteredMarkers(HighlightMarker* startingMarker, QList<HighlightMarker*>& clustered,
                                 QList<HighlightMarker*>& others);
    // Fans out the marker's cluster; false when nothing was fanned out.
    bool ExpandCluster(HighlightMarker* marker);
    void ColapseCluster();
    void HighlightMarkerPressed(HighlightMarker* marker);
    void SeekToHighlight(HighlightMarker* marker);
    void OpenHighlight(const KVTag& tag);

    void Show();
    void Hide();
    bool IsClusterExpanded() const;
    // Stops any cluster state at once and deletes every marker.
    void Deinit();

    // The markers in sort order, the current cluster, and whether an animation runs.
    const QVector<HighlightMarker*>& GetMarkers() const { return _markers; }
    const QList<HighlightMarker*>& GetClusteredMarkers() const { return _clusteredMarkers; }
    bool IsAnimating() const { return _animating; }
    // The markers' records in sort order; whether marker index's pin is drawn and visible;
    // the play-bar point of its dot.
    QVector<KVTag> GetHighlights() const;
    bool IsPinShown(int index) const;
    QPoint GetPointCentre(int index) const;

    // A link between two neighbouring pins is shorter than this part of a pin's width.
    static constexpr double KClusterFactor = 0.8;
    // Gap between two fanned-out pins.
    static constexpr int KClusterPinGap = 8;
    static constexpr int KAnimationMs = 500;
    // Fanned-out pins rise above every other marker by this much.
    static constexpr int KClusterZRaise = 50000;
    // Strength of the veil over the markers outside an open cluster.
    static constexpr int KVeilAlpha = 153;

signals:
    void LoadHighlight(QString path, KVTag tag);
    // The records asked for by Init have arrived and have their markers, laid out.
    void HighlightsLoaded();
    void HighlightsReloaded();

public slots:
    // The pins of the listed highlights are drawn, all others not.
    void HighlightsSelectionChanged(const QList<KVTag>& selected);
    // The bar moved or changed size: every marker goes back on its place at once.
    void OnRecalculateLayout();
    void AnimationStateChanged(QAbstractAnimation::State newState, QAbstractAnimation::State oldState);
    // Queued from the file manager: reloads when path is this movie's.
    void OnHighlightsChanged(const QString& path);

private:
    void OnHighlightsRead(const QString& path, const QVector<KVTag>& tags, bool read);
    // The markers follow the records read: see UpdateHighlights.
    void ApplyHighlights(const QVector<KVTag>& tags);

    // The play-bar point of a time, clamped into the movie first: a record may hold any
    // float, and the bar maps whole milliseconds.
    QPoint GetBarPoint(float seconds) const;
    QParallelAnimationGroup* NewAnimationGroup();
    void StartAnimationGroup();

    QString _videoFilePath;
    HighlightsReader* _reader; // child
    bool _loaded = false;      // Init's records have arrived
    bool _reloadAsked = false; // UpdateHighlights asked for the records: HighlightsReloaded follows
    QPointer<VideoControls> _controls;
    QPointer<MovieStreamer> _streamer;
    QPointer<QGraphicsScene> _scene;
    QVector<HighlightMarker*> _markers; // children of this handler, in sort order

    // Cluster state.
    bool _clusterExpanded = false;
    bool _animating = false;
    bool _updatePending = false; // a change of the file waits for the cluster to close
    QList<HighlightMarker*> _clusteredMarkers;
    QList<HighlightMarker*> _otherMarkers;
    QParallelAnimationGroup* _animation = nullptr; // child of this handler while it runs
};

} // namespace Varnesk
