#pragma once

namespace Varnesk {

// Video helpers of the export pipeline.
class VideoUtils
{
public:
    // True when the given OpenGL version number (major x 100 + minor x 10) is 2.1 or later.
    static bool CheckOpenGLVersion(int version);
};

} // namespace Varnesk
