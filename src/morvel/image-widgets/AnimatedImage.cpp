/*
 * Decodes an animated file's frames up front, so that playing it only moves a cursor through the
 * list.
 */
#include "AnimatedImage.h"

#include <QImageReader>

#include <cmath>

namespace Varnesk {

AnimatedImage::AnimatedImage() = default;

AnimatedImage::AnimatedImage(const QString& path)
{
    Load(path);
}

AnimatedImage::~AnimatedImage()
{
    Unload();
}

bool AnimatedImage::Load(const QString& path)
{
    Unload();
    QImageReader reader(path);
    if (reader.supportsAnimation()) {
        while (reader.canRead()) {
            const QImage frame = reader.read();
            if (frame.isNull())
                break;
            _frames.append(frame);
        }
    }
    _loaded = !_frames.isEmpty();
    return _loaded;
}

void AnimatedImage::Unload()
{
    _frames.clear();
    _loaded = false;
}

void AnimatedImage::Advance(float seconds)
{
    if (!_loaded)
        return;
    _cursor += seconds * KFrameRate;
    const int frames = _frames.size();
    const int whole = int(_cursor);
    // With 10 frames, a cursor at 9.5 advanced by 0.08 s reaches 10.7 and wraps to 0.7.
    if (whole >= frames)
        _cursor = (_cursor - whole) + whole % frames;
}

QImage AnimatedImage::getCurrentFrame() const
{
    // The cursor survives Unload, so after a shorter animation is loaded it can lie past the end
    // until Advance wraps it.
    const int whole = int(_cursor);
    if (!_loaded || whole < 0 || whole >= _frames.size())
        return QImage();
    return _frames.at(whole);
}

} // namespace Varnesk
