# Recordings: the media file value, library media and the scan of a camera card.
target_sources(morvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../DCIMMediaFinder.cpp ${CMAKE_CURRENT_LIST_DIR}/../DCIMMediaFinder.h
  ${CMAKE_CURRENT_LIST_DIR}/../LibraryMedia.cpp ${CMAKE_CURRENT_LIST_DIR}/../LibraryMedia.h
  ${CMAKE_CURRENT_LIST_DIR}/../MediaFile.cpp ${CMAKE_CURRENT_LIST_DIR}/../MediaFile.h
  ${CMAKE_CURRENT_LIST_DIR}/../private/LibraryMoviePrivate.h
  ${CMAKE_CURRENT_LIST_DIR}/../private/MediaFileData.h)
target_link_libraries(morvel PUBLIC Qt5::Concurrent Varnesk::kvmp4 Varnesk::video-wrapper)
