# The highlights page, the video page, the highlight lists (model, thumbnail grid, the video
# page's row) and the highlights page's groups.
set(area ${CMAKE_CURRENT_LIST_DIR}/../highlights)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/HighlightListView.cpp ${area}/HighlightListView.h
  ${area}/HighlightThumbnailDelegate.cpp ${area}/HighlightThumbnailDelegate.h
  ${area}/HighlightViewGroup.cpp ${area}/HighlightViewGroup.h
  ${area}/HighlightViewGroupByDate.cpp ${area}/HighlightViewGroupByDate.h
  ${area}/HighlightViewGroupByParent.cpp ${area}/HighlightViewGroupByParent.h
  ${area}/HighlightsList.cpp ${area}/HighlightsList.h
  ${area}/HighlightsModel.cpp ${area}/HighlightsModel.h
  ${area}/HighlightsModelItem.cpp ${area}/HighlightsModelItem.h
  ${area}/HighlightsView.cpp ${area}/HighlightsView.h ${area}/HighlightsView.ui
  ${area}/private/HighlightsModelItemData.h
  ${area}/VideoView.cpp ${area}/VideoView.h ${area}/VideoView.ui)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
