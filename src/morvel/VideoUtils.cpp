#include "VideoUtils.h"

namespace Varnesk {

namespace {
// OpenGL 2.1, the version the video surfaces are written for.
constexpr int KRequiredOpenGLVersion = 210;
} // namespace

bool VideoUtils::CheckOpenGLVersion(int version)
{
    return version >= KRequiredOpenGLVersion;
}

} // namespace Varnesk
