# The main window: its form, the page stack's page base and the side-bar buttons.
set(area ${CMAKE_CURRENT_LIST_DIR}/../main-window)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/ContentView.cpp ${area}/ContentView.h
  ${area}/MainWindow.cpp ${area}/MainWindow.h ${area}/MainWindow.ui
  ${area}/QuitSignalWatcher.cpp ${area}/QuitSignalWatcher.h
  ${area}/SideMenuButton.cpp ${area}/SideMenuButton.h
  ${area}/SDCardSideMenuButton.cpp ${area}/SDCardSideMenuButton.h
  ${area}/SideMenuButtonContent.cpp ${area}/SideMenuButtonContent.h ${area}/SideMenuButtonContent.ui)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
