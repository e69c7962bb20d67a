# The pages of one photo and of one photo series, with the series' strip and its delegate.
set(area ${CMAKE_CURRENT_LIST_DIR}/../photo-pages)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/PhotoClusterListDelegate.cpp ${area}/PhotoClusterListDelegate.h
  ${area}/PhotoClusterListView.cpp ${area}/PhotoClusterListView.h
  ${area}/PhotoClusterView.cpp ${area}/PhotoClusterView.h ${area}/PhotoClusterView.ui
  ${area}/PhotoLoading.cpp ${area}/PhotoLoading.h
  ${area}/PhotoView.cpp ${area}/PhotoView.h ${area}/PhotoView.ui)
target_link_libraries(morvel PUBLIC Qt5::Widgets Qt5::Concurrent)
