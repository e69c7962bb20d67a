# The highlights page and the video page.
set(area ${CMAKE_CURRENT_LIST_DIR}/../highlights)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/HighlightsView.cpp ${area}/HighlightsView.h
  ${area}/VideoView.cpp ${area}/VideoView.h)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
