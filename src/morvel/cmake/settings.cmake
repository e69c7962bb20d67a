# The settings page and the updaters.
set(area ${CMAKE_CURRENT_LIST_DIR}/../settings)

# The updaters of the program, of the camera's firmware and of its GPS-fix data, and the
# installer of a program package: windowless. They send through the process's online
# services (OnlineServices) unless a caller hands them a network access manager.
if(NOT TARGET PkgConfig::LIBZIP)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
endif()
varnesk_library(morvel-updates
  SOURCES
    ${area}/ApplicationUpdater.cpp ${area}/ApplicationUpdater.h
    ${area}/EphemraUpdater.cpp ${area}/EphemraUpdater.h
    ${area}/FirmwareUpdater.cpp ${area}/FirmwareUpdater.h
    ${area}/private/ApplicationUpdaterPrivate.cpp ${area}/private/ApplicationUpdaterPrivate.h
    ${area}/private/FirmwareUpdaterPrivate.cpp ${area}/private/FirmwareUpdaterPrivate.h
    ${area}/private/ManifestReader.cpp ${area}/private/ManifestReader.h
    ${area}/private/UpdateInstallJob.cpp ${area}/private/UpdateInstallJob.h
    ${area}/private/UpdatePackageInstaller.cpp ${area}/private/UpdatePackageInstaller.h
    ${area}/private/UpdaterBase.cpp ${area}/private/UpdaterBase.h
  LIBS Varnesk::morvel-config Varnesk::device-manager Varnesk::common-utils Qt5::Core Qt5::Network
       Qt5::Xml Qt5::Concurrent PkgConfig::LIBZIP
  PUBLIC_INCLUDES ${area})

# The settings page.
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE ${area}/SettingsView.cpp ${area}/SettingsView.h ${area}/SettingsView.ui)
target_link_libraries(morvel PUBLIC Varnesk::morvel-updates Qt5::Widgets)
