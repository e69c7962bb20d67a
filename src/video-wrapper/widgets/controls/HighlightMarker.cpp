/*
 * Ties one highlight record to its pin and its dot and keeps the colour they are painted in.
 * SetPin installs the marker as event filter on the pin, so mouse events there reach eventFilter,
 * which changes the colour and calls the HighlightsHandler. The widgets read the colour back
 * through GetColor when they paint.
 */
#include "HighlightMarker.h"

#include "HighlightPin.h"
#include "HighlightPoint.h"
#include "HighlightsHandler.h"
#include "Logger.h"

#include <QMouseEvent>

namespace Varnesk {

HighlightMarker::HighlightMarker(const KVTag& tag, HighlightsHandler* handler)
    : QObject(handler)
    , _handler(handler)
{
    SetTag(tag);
}

void HighlightMarker::SetTag(const KVTag& tag)
{
    _tag = tag;
    _colour = KVTag::GetHighlightColour(HighlightType(_tag.type), false);
}

const KVTag& HighlightMarker::GetTag() const
{
    return _tag;
}

void HighlightMarker::SetPin(HighlightPin* pin)
{
    _pin = pin;
    // A replaced pin keeps this filter, but eventFilter ignores events from anything other than
    // the current pin.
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

void HighlightMarker::ClearExpansion()
{
    if (_pin) {
        _pin->SetPinOffset(HighlightPin::KMaxPinOffset);
        // Without a dot to return to, the pin stays at its own x.
        _pin->SetPositionX(_point ? _point->GetPosition().x() : _pin->GetPositionX());
        _pin->SetAlpha(0);
    }
    if (_point)
        _point->SetAlpha(0);
}

bool HighlightMarker::eventFilter(QObject* watched, QEvent* event)
{
    // A pin that is not drawn still receives the mouse, so its events are passed on unhandled
    // here.
    if (!_pin || watched != _pin || !_pin->GetDrawPin())
        return false;

    const HighlightType type = HighlightType(_tag.type);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        auto* handler = qobject_cast<HighlightsHandler*>(parent());
        LOG_ASSERT(NULL != handler);
        if (handler)
            handler->HighlightMarkerPressed(this);
        // Set after the handler's call, so the pressed colour has the last word.
        SetColor(KVTag::GetHighlightColour(type, true));
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        SetColor(KVTag::GetHighlightColour(type, false));
        return true;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && _handler)
            _handler->OpenHighlight(_tag);
        // Unlike press and release, a double-click is not consumed and goes on to the pin.
        return false;
    default:
        return false;
    }
}

} // namespace Varnesk
