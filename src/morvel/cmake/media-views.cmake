# The thumbnail grids' model and painting: the media files model with its shared row items,
# the thumbnail delegate and the overlay painter.
set(area ${CMAKE_CURRENT_LIST_DIR}/../media-views)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/MediaFileModelItem.cpp ${area}/MediaFileModelItem.h
  ${area}/MediaFilesModel.cpp ${area}/MediaFilesModel.h
  ${area}/MediaThumbnailDelegate.cpp ${area}/MediaThumbnailDelegate.h
  ${area}/ThumbnailOverlayPainter.cpp ${area}/ThumbnailOverlayPainter.h
  ${area}/private/MediaFileModeItemData.h)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
# The thumbnail grids of the card and library pages.
target_sources(morvel PRIVATE
  ${area}/MediaListView.cpp ${area}/MediaListView.h
  ${area}/CameraMediaListView.cpp ${area}/CameraMediaListView.h
  ${area}/LibraryMediaListView.cpp ${area}/LibraryMediaListView.h
  ${area}/private/ScrubReader.cpp ${area}/private/ScrubReader.h)
