# Widget half of the video library: the renderers, the OpenGL graphics view and its scene.
# The engine (Varnesk::video-wrapper) links none of it.
find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets OpenGL)
find_package(OpenGL REQUIRED)

set(renderers ${CMAKE_CURRENT_LIST_DIR}/../widgets/renderers)
set(views ${CMAKE_CURRENT_LIST_DIR}/../widgets/views)
varnesk_library(video-views
  SOURCES
    ${renderers}/VideoRendererDefault.cpp ${renderers}/VideoRendererDefault.h
    ${renderers}/VideoRendererGL2.cpp ${renderers}/VideoRendererGL2.h
    ${views}/FrameRefreshPacer.cpp ${views}/FrameRefreshPacer.h
    ${views}/MusicSyncCursor.cpp ${views}/MusicSyncCursor.h
    ${views}/OverlayPositionPlaceholder.cpp ${views}/OverlayPositionPlaceholder.h
    ${views}/StoryGraphicsView.cpp ${views}/StoryGraphicsView.h
    ${views}/VideoGraphicsScene.cpp ${views}/VideoGraphicsScene.h
    ${views}/VideoGraphicsViewBase.cpp ${views}/VideoGraphicsViewBase.h
    ${views}/VideoGraphicsView.cpp ${views}/VideoGraphicsView.h
    ${views}/VideoNativeWidget.cpp ${views}/VideoNativeWidget.h
    ${views}/VideoSurface.cpp ${views}/VideoSurface.h
  PUBLIC_INCLUDES ${renderers} ${views}
  LIBS Varnesk::video-wrapper Varnesk::video-controls Varnesk::kvskin Varnesk::common-utils Qt5::Widgets Qt5::OpenGL OpenGL::GL)
