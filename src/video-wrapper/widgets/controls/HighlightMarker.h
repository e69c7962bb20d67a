#pragma once

#include "KVTag.h"

#include <QColor>
#include <QObject>
#include <QPointer>

namespace Varnesk {

class HighlightPin;
class HighlightPoint;
class HighlightsHandler;

// One highlight record on the play bar, tied to its pin and its dot and holding the colour
// both are painted in. It turns the pin's left-button presses into the handler's presses and
// its double-clicks into a request to open the highlight. A QObject child of its handler.
// Main thread only.
class HighlightMarker : public QObject
{
    Q_OBJECT
public:
    // The handler becomes the QObject parent; it may be null for a marker on its own.
    HighlightMarker(const KVTag& tag, HighlightsHandler* handler);

    // Copies the whole record and takes the normal colour of its kind (no repaint).
    void SetTag(const KVTag& tag);
    const KVTag& GetTag() const;

    // Neither widget is owned (their scene proxies own them); a widget that went with its
    // scene reads as null. The marker filters the pin's events.
    void SetPin(HighlightPin* pin);
    HighlightPin* GetPin() const;
    void SetPoint(HighlightPoint* point);
    HighlightPoint* GetPoint() const;

    // Keeps the colour and repaints the pin and the dot.
    void SetColor(const QColor& colour);
    QColor GetColor() const;

    // Puts the pin back on its dot at once: pointer out, no veil; the dot without veil.
    void ClearExpansion();

    // Left press on a drawn pin: the handler's press, then the pressed colour (consumed).
    // Left release: the normal colour (consumed). Left double-click: opens the highlight.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HighlightsHandler* _handler;
    KVTag _tag;
    QPointer<HighlightPin> _pin;
    QPointer<HighlightPoint> _point;
    QColor _colour;
};

} // namespace Varnesk
