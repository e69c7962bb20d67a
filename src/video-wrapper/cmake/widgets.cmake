# Video widgets (Varnesk::video-widgets): the play bar (controls.cmake) and the renderers and
# views (views.cmake) on the playback engine, with their resource set (resources.cmake).
find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets OpenGL)
find_package(OpenGL REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/controls.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/views.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/resources.cmake)
varnesk_library(video-widgets
  SOURCES ${controls_sources} ${views_sources}
  PUBLIC_INCLUDES ${controls} ${renderers} ${views}
  LIBS Varnesk::playback-engine Varnesk::video-wrapper Varnesk::common-widgets Varnesk::kvskin Varnesk::kvmp4
       Varnesk::common-utils Qt5::Widgets Qt5::OpenGL OpenGL::GL)
target_sources(video-widgets INTERFACE $<TARGET_OBJECTS:video-wrapper-resources>)
