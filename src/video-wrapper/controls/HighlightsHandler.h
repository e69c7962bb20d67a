#pragma once

#include "KVTag.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVector>

class QGraphicsItem;
class QGraphicsScene;

namespace Varnesk {

class MovieStreamer;
class VideoControls;

// Puts one marker per highlight of a movie on the play bar: a pin above the bar, drawn only
// for the selected highlights, and a point on the bar at the highlight's start. Reloads them
// whenever the movie's highlights change. A click on a marker asks to open its highlight.
// Main thread only. Markers never gather into clusters here, so nothing ever expands.
class HighlightsHandler : public QObject
{
    Q_OBJECT
public:
    HighlightsHandler(VideoControls* controls, MovieStreamer* streamer, QGraphicsScene* scene,
                      QObject* parent = nullptr);
    ~HighlightsHandler() override;

    // Reads the movie's highlights and puts their markers into the scene.
    void Init(const QString& videoPath);
    // Takes every marker out of the scene and deletes it.
    void Deinit();

    void Show();
    void Hide();
    void HighlightsSelectionChanged(const QList<KVTag>& selected);
    bool IsClusterExpanded() const;
    void ColapseCluster();

    // The markers' highlights, in table order, and whether a marker's pin is drawn.
    QVector<KVTag> GetHighlights() const;
    bool IsPinShown(int index) const;
    QPointF GetPointCentre(int index) const;

    // Distance of a pin's head above the bar's centre line.
    static constexpr int KPinHeight = 26;
    static constexpr int KPinHeadRadius = 6;
    static constexpr int KPointRadius = 4;
    // Above the editor's bar and the progress bar, below the play ball.
    static constexpr int KMarkerZOrder = 20000;

signals:
    void LoadHighlight(QString path, KVTag tag);
    void HighlightsReloaded();

public slots:
    void OnRecalculateLayout();

private slots:
    void OnHighlightsChanged(const QString& path);

private:
    struct Marker
    {
        KVTag tag;
        QUuid id;
        QGraphicsItem* pin = nullptr;   // owned by the scene while in it
        QGraphicsItem* point = nullptr; // owned by the scene while in it
    };

    void CreateMarkers();
    void UpdateVisibility();

    QPointer<VideoControls> _controls;
    QPointer<MovieStreamer> _streamer;
    QPointer<QGraphicsScene> _scene;
    QString _videoPath;
    QList<Marker> _markers;
    QSet<QUuid> _selected;
    bool _shown = true;
};

} // namespace Varnesk
