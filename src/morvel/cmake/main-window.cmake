# The main window: its form, its page stack and cards (private/), and the side-bar buttons.
set(area ${CMAKE_CURRENT_LIST_DIR}/../main-window)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/MainWindow.cpp ${area}/MainWindow.h ${area}/MainWindow.ui
  ${area}/private/BlockedCloseForwarder.cpp ${area}/private/BlockedCloseForwarder.h
  ${area}/private/MainWindowCameras.cpp
  ${area}/private/MainWindowPages.cpp
  ${area}/QuitSignalWatcher.cpp ${area}/QuitSignalWatcher.h
  ${area}/SideMenuButton.cpp ${area}/SideMenuButton.h
  ${area}/SDCardSideMenuButton.cpp ${area}/SDCardSideMenuButton.h
  ${area}/SideMenuButtonContent.cpp ${area}/SideMenuButtonContent.h ${area}/SideMenuButtonContent.ui)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
# The close forwarder reads the X server's events (its X11 headers stay in its own source; the
# libraries are linked by the dialogs' area).
set_source_files_properties(${area}/private/BlockedCloseForwarder.cpp PROPERTIES
  INCLUDE_DIRECTORIES "${Qt5X11Extras_INCLUDE_DIRS};${XCB_INCLUDE_DIRS}")
# The window's private pieces include its form, which lives beside MainWindow.cpp.
set_property(TARGET morvel APPEND PROPERTY AUTOUIC_SEARCH_PATHS ${area})
