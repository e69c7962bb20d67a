#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace Varnesk {

// The frames of an animated image file with a fractional frame cursor that advances at 15
// frames per second and wraps to the first frame, keeping the sub-frame remainder.
class AnimatedImage
{
public:
    AnimatedImage();
    explicit AnimatedImage(const QString& path);
    ~AnimatedImage();

    // Replaces the frames by those of the file; false when it has none (a format without
    // animation loads none). The cursor stays where it was.
    bool Load(const QString& path);
    void Unload();
    void Advance(float seconds);
    // The frame at the cursor; null when not loaded.
    QImage getCurrentFrame() const;

private:
    QList<QImage> _frames;
    static constexpr float KFrameRate = 15.0f;
    float _cursor = 0.0f; // frames, with a fraction
    bool _loaded = false;
};

} // namespace Varnesk
