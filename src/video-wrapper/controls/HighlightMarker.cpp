/*
 * Keeps a highlight's record and colour together with borrowed pointers to its pin and point,
 * either of which may be null.
 */
#include "HighlightMarker.h"

#include "HighlightPin.h"
#include "HighlightPoint.h"

namespace Varnesk {

HighlightMarker::HighlightMarker(const KVTag& tag, HighlightsHandler* handler)
    : QObject(nullptr)
    , _handler(handler)
{
    SetTag(tag);
}

void HighlightMarker::SetTag(const KVTag& tag)
{
    _tag = tag;
    // Replaces a colour given earlier through SetColor, so a special colour has to be set again
    // after the tag.
    _colour = KVTag::GetHighlightColour(HighlightType(_tag.type), false);
}

const KVTag& HighlightMarker::GetTag() const
{
    return _tag;
}

void HighlightMarker::SetPin(HighlightPin* pin)
{
    _pin = pin;
    if (_pin)
        _pin->installEventFilter(this);
}

HighlightPin* HighlightMarker::GetPin() const
{
    return _pin;
}

void HighlightMarker::SetPoint(HighlightPoint* point)
{
    _point = point;
}

HighlightPoint* HighlightMarker::GetPoint() const
{
    return _point;
}

void HighlightMarker::SetColor(const QColor& colour)
{
    // Stored before the updates, so that the repaints they request find the new colour.
    _colour = colour;
    if (_pin)
        _pin->update();
    if (_point)
        _point->update();
}

QColor HighlightMarker::GetColor() const
{
    return _colour;
}

} // namespace Varnesk
