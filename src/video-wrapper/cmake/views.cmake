# The renderers, the OpenGL graphics view and its scene. Part of the video widgets
# (widgets.cmake).
set(renderers ${CMAKE_CURRENT_LIST_DIR}/../widgets/renderers)
set(views ${CMAKE_CURRENT_LIST_DIR}/../widgets/views)
set(views_sources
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
  ${views}/VideoSurface.cpp ${views}/VideoSurface.h)
