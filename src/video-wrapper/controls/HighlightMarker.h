#pragma once

#include "KVTag.h"

#include <QColor>
#include <QObject>

namespace Varnesk {

class HighlightPin;
class HighlightPoint;
class HighlightsHandler;

// One highlight record on the play bar, tied to its pin and its dot and holding the colour
// both are painted in. For now it keeps the record, the two widgets and the colour; pressing
// and clustering are not handled yet.
class HighlightMarker : public QObject
{
    Q_OBJECT
public:
    // The handler is not owned; it may be null.
    HighlightMarker(const KVTag& tag, HighlightsHandler* handler);

    // Copies the whole record and takes the normal colour of its kind (no repaint).
    void SetTag(const KVTag& tag);
    const KVTag& GetTag() const;

    // Neither widget is owned. The marker filters the pin's events.
    void SetPin(HighlightPin* pin);
    HighlightPin* GetPin() const;
    void SetPoint(HighlightPoint* point);
    HighlightPoint* GetPoint() const;

    // Keeps the colour and repaints the pin and the dot.
    void SetColor(const QColor& colour);
    QColor GetColor() const;

private:
    HighlightsHandler* _handler;
    KVTag _tag;
    HighlightPin* _pin = nullptr;
    HighlightPoint* _point = nullptr;
    QColor _colour;
};

} // namespace Varnesk
