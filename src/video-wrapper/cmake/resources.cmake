# The video library's pictures and shaders (resources/video_wrapper.qrc, pictures drawn by
# resources/make-pictures.py), linked as objects into every target that loads them, so their
# static registration is never dropped by the linker.
add_library(video-wrapper-resources OBJECT ${CMAKE_CURRENT_LIST_DIR}/../resources/video_wrapper.qrc)
target_link_libraries(video-wrapper-resources PRIVATE Qt5::Core)
