# The highlights page, the video page and the highlight lists' model.
set(area ${CMAKE_CURRENT_LIST_DIR}/../highlights)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/HighlightsModel.cpp ${area}/HighlightsModel.h
  ${area}/HighlightsModelItem.cpp ${area}/HighlightsModelItem.h
  ${area}/HighlightsView.cpp ${area}/HighlightsView.h
  ${area}/private/HighlightsModelItemData.h
  ${area}/VideoView.cpp ${area}/VideoView.h)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
