# The settings page and the updaters.
set(area ${CMAKE_CURRENT_LIST_DIR}/../settings)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/ApplicationUpdater.cpp ${area}/ApplicationUpdater.h
  ${area}/EphemraUpdater.cpp ${area}/EphemraUpdater.h
  ${area}/FirmwareUpdater.cpp ${area}/FirmwareUpdater.h
  ${area}/SettingsView.cpp ${area}/SettingsView.h ${area}/SettingsView.ui
  ${area}/private/ApplicationUpdaterPrivate.cpp ${area}/private/ApplicationUpdaterPrivate.h
  ${area}/private/FirmwareUpdaterPrivate.cpp ${area}/private/FirmwareUpdaterPrivate.h
  ${area}/private/UpdateInstallJob.cpp ${area}/private/UpdateInstallJob.h
  ${area}/private/UpdatePackageInstaller.cpp ${area}/private/UpdatePackageInstaller.h
  ${area}/private/UpdaterBase.cpp ${area}/private/UpdaterBase.h)
target_link_libraries(morvel PUBLIC Qt5::Widgets Qt5::Network Qt5::Xml Qt5::Concurrent)
