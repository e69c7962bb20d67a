# The video widgets' pictures and shaders (widgets/resources/video_wrapper.qrc), linked as
# objects into every user of the widgets, so their static registration is never dropped by
# the linker.
add_library(video-wrapper-resources OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/widgets/resources/video_wrapper.qrc)
target_link_libraries(video-wrapper-resources PRIVATE Qt5::Core)
