# The kit's image widgets: the spinning busy indicator, the photo preview with its
# full-screen container, and the frames of an animated image.
set(area ${CMAKE_CURRENT_LIST_DIR}/../image-widgets)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/AnimatedImage.cpp ${area}/AnimatedImage.h
  ${area}/FullScreenablePhotoPreview.cpp ${area}/FullScreenablePhotoPreview.h
  ${area}/FullScreenSupportWidget.cpp ${area}/FullScreenSupportWidget.h
  ${area}/OstrelMorvelRotatingImage.cpp ${area}/OstrelMorvelRotatingImage.h
  ${area}/PhotoPreviewWidget.cpp ${area}/PhotoPreviewWidget.h)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
