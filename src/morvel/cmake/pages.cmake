# The library's VIDEOS and PHOTOS pages and the camera card page.
set(area ${CMAKE_CURRENT_LIST_DIR}/../pages)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/MyLibraryView.cpp ${area}/MyLibraryView.h ${area}/MyLibraryView.ui
  ${area}/MyLibraryPhotosView.cpp ${area}/MyLibraryPhotosView.h
  ${area}/MyLibraryVideosView.cpp ${area}/MyLibraryVideosView.h
  ${area}/CameraView.cpp ${area}/CameraView.h ${area}/CameraView.ui)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
