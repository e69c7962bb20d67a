#pragma once

#include <QImage>
#include <QPainterPath>
#include <QWidget>

namespace Varnesk {

// The bubble above the scrub bar: the camera's preview frame for the hovered moment, with a
// triangular pointer at its bottom centre, a darkened lower band and the time in white.
// Paints nothing until it has received its first image.
class ScrubPreviewWidget : public QWidget
{
    Q_OBJECT
public:
    ScrubPreviewWidget(int width, int height, QWidget* parent = nullptr);

    // Stands the bubble on tip (horizontally centred) and shows image and text. A null image
    // changes nothing.
    void DisplayPreview(const QPoint& tip, QImage image, const QString& text);

    int GetPreviewPointerSize() const { return _pointerSize; }
    // Only the first DisplayPreview builds the outlines; later sizes do not reshape them.
    void SetPreviewPointerSize(int size) { _pointerSize = size; }

    // What the bubble shows, for its users and tests.
    const QImage& GetImage() const { return _image; }
    const QString& GetText() const { return _text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Height of the darkened band at the bubble's bottom, pointer included.
    static constexpr int KBandHeight = 52;

    void BuildOutlines();

    QImage _image;
    QString _text;
    QPainterPath _bubble;
    QPainterPath _band;
    bool _outlinesBuilt = false;
    int _width;
    int _height;
    int _pointerSize = 0;
};

} // namespace Varnesk
