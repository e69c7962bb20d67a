# The video library's resource set (shaders and player pictures), linked as objects into every
# user of a library that loads from it, so its static registration is never dropped by the linker.
add_library(video-wrapper-resources OBJECT ${CMAKE_CURRENT_LIST_DIR}/../resources/video_wrapper.qrc)
target_link_libraries(video-wrapper-resources PRIVATE Qt5::Core)
