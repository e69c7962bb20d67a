# The main window.
set(area ${CMAKE_CURRENT_LIST_DIR}/../main-window)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/MainWindow.cpp ${area}/MainWindow.h)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
