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
            m_frames.append(frame);
        }
    }
    m_loaded = !m_frames.isEmpty();
    return m_loaded;
}

void AnimatedImage::Unload()
{
    m_frames.clear();
    m_loaded = false;
}

void AnimatedImage::Advance(float seconds)
{
    if (!m_loaded)
        return;
    m_cursor += seconds * KFrameRate;
    const int frames = m_frames.size();
    const int whole = int(m_cursor);
    if (whole >= frames)
        m_cursor = (m_cursor - whole) + whole % frames;
}

QImage AnimatedImage::getCurrentFrame() const
{
    const int whole = int(m_cursor);
    if (!m_loaded || whole < 0 || whole >= m_frames.size())
        return QImage();
    return m_frames.at(whole);
}

} // namespace Varnesk
