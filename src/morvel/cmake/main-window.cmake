# The main window: its form, its page stack and cards (private/), and the side-bar buttons.
set(area ${CMAKE_CURRENT_LIST_DIR}/../main-window)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/MainWindow.cpp ${area}/MainWindow.h ${area}/MainWindow.ui
  ${area}/private/MainWindowCameras.cpp
  ${area}/private/MainWindowPages.cpp
  ${area}/QuitSignalWatcher.cpp ${area}/QuitSignalWatcher.h
  ${area}/SideMenuButton.cpp ${area}/SideMenuButton.h
  ${area}/SDCardSideMenuButton.cpp ${area}/SDCardSideMenuButton.h
  ${area}/SideMenuButtonContent.cpp ${area}/SideMenuButtonContent.h ${area}/SideMenuButtonContent.ui)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
# The window's private pieces include its form, which lives beside MainWindow.cpp.
set_property(TARGET morvel APPEND PROPERTY AUTOUIC_SEARCH_PATHS ${area})
