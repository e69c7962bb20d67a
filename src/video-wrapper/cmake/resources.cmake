# The video library's pictures (player controls and the pages' back arrow), drawn by
# resources/make-pictures.py. An object library whose objects every target that loads the
# pictures links directly, so the static registration is never dropped by the linker.
add_library(video-wrapper-resources OBJECT ${CMAKE_CURRENT_LIST_DIR}/../resources/video_wrapper.qrc)
target_link_libraries(video-wrapper-resources PRIVATE Qt5::Core)
