# Camera media: media file types and the photo EXIF reader.
pkg_check_modules(LIBEXIF REQUIRED IMPORTED_TARGET libexif)

target_sources(morvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../ImageExifReader.cpp ${CMAKE_CURRENT_LIST_DIR}/../ImageExifReader.h)
target_link_libraries(morvel PUBLIC PkgConfig::LIBEXIF)
