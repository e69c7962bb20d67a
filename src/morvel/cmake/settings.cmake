# The settings page and the updaters.
set(area ${CMAKE_CURRENT_LIST_DIR}/../settings)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/EphemraUpdater.cpp ${area}/EphemraUpdater.h
  ${area}/FirmwareUpdater.cpp ${area}/FirmwareUpdater.h
  ${area}/SettingsView.cpp ${area}/SettingsView.h)
target_link_libraries(morvel PUBLIC Qt5::Widgets Qt5::Network)
