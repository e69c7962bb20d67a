# Import and deletion: the library importer, the import of picked files, the media deleters
# and the progress window they share.
target_sources(morvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../DeleteProgressDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/../DeleteProgressDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/../ExternalMediaImporter.cpp ${CMAKE_CURRENT_LIST_DIR}/../ExternalMediaImporter.h
  ${CMAKE_CURRENT_LIST_DIR}/../LibraryImporter.cpp ${CMAKE_CURRENT_LIST_DIR}/../LibraryImporter.h
  ${CMAKE_CURRENT_LIST_DIR}/../LibraryMediaDeleter.cpp ${CMAKE_CURRENT_LIST_DIR}/../LibraryMediaDeleter.h
  ${CMAKE_CURRENT_LIST_DIR}/../MediaFileDeleter.cpp ${CMAKE_CURRENT_LIST_DIR}/../MediaFileDeleter.h
  ${CMAKE_CURRENT_LIST_DIR}/../ProgressDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/../ProgressDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/../private/ImportFileCopy.cpp ${CMAKE_CURRENT_LIST_DIR}/../private/ImportFileCopy.h
  ${CMAKE_CURRENT_LIST_DIR}/../private/ImportProgress.h)
target_link_libraries(morvel PUBLIC Qt5::Concurrent Qt5::Widgets)
