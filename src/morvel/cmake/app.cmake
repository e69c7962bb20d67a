# Application core: entry helpers, application object, crash handling,
# resources and translation catalogues.
find_package(Qt5 5.15 REQUIRED COMPONENTS DBus WebKit)

set(area ${CMAKE_CURRENT_LIST_DIR}/../app)

# The crash layer (the dump writer and the handler that restarts the program with the dump)
# and the upload of a crash report: windowless.
varnesk_library(morvel-crash
  SOURCES
    ${area}/CrashHandler.cpp ${area}/CrashHandler.h
    ${area}/CrashReportUploader.cpp ${area}/CrashReportUploader.h
    ${area}/MorvelCrashHandler.cpp ${area}/MorvelCrashHandler.h
    ${area}/private/CrashDumpWriter.cpp ${area}/private/CrashDumpWriter.h
  LIBS Varnesk::morvel-online Varnesk::morvel-config Varnesk::common-utils Qt5::Core Qt5::Network
  PUBLIC_INCLUDES ${area})

target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/CrashReportDialog.cpp ${area}/CrashReportDialog.h ${area}/CrashReportDialog.ui
  ${area}/MorvelStartup.cpp ${area}/MorvelStartup.h
  ${area}/OstrelMorvelApp.cpp ${area}/OstrelMorvelApp.h)
# The crash report archive.
if(NOT TARGET PkgConfig::LIBZIP)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
endif()
target_link_libraries(morvel PRIVATE PkgConfig::LIBZIP)
target_link_libraries(morvel PUBLIC Varnesk::morvel-crash
  Qt5::Gui Qt5::Network Qt5::Concurrent Qt5::DBus Qt5::WebKit PkgConfig::JSONCPP)

# Translation catalogues: .ts kept in translations/ (refresh with lupdate), .qm built here.
set(morvel_locales de_DE es_ES fr_FR it_IT nl_NL)
set(morvel_ts_files)
foreach(catalogue morvel video-wrapper)
  foreach(locale ${morvel_locales})
    list(APPEND morvel_ts_files ${CMAKE_CURRENT_SOURCE_DIR}/translations/${catalogue}_${locale}.ts)
  endforeach()
endforeach()
set_source_files_properties(${morvel_ts_files} PROPERTIES OUTPUT_LOCATION ${CMAKE_CURRENT_BINARY_DIR}/translations)
qt5_add_translation(morvel_qm_files ${morvel_ts_files})

set(morvel_translations_qrc ${CMAKE_CURRENT_BINARY_DIR}/morvel_translations.qrc)
set(qrc_text "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/language/translations\">\n")
foreach(qm ${morvel_qm_files})
  get_filename_component(qm_name ${qm} NAME)
  string(APPEND qrc_text "    <file alias=\"${qm_name}\">${qm}</file>\n")
endforeach()
string(APPEND qrc_text "  </qresource>\n</RCC>\n")
file(GENERATE OUTPUT ${morvel_translations_qrc} CONTENT "${qrc_text}")
set_source_files_properties(${morvel_translations_qrc} PROPERTIES GENERATED TRUE SKIP_AUTORCC TRUE)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/qrc_morvel_translations.cpp
  COMMAND Qt5::rcc --name morvel_translations --output ${CMAKE_CURRENT_BINARY_DIR}/qrc_morvel_translations.cpp
          ${morvel_translations_qrc}
  DEPENDS ${morvel_translations_qrc} ${morvel_qm_files}
  VERBATIM)

# The program's fonts, pictures, style sheets and translations live in an object library
# whose objects every user of the (widget) morvel library links directly, so their static
# registration is never dropped by the linker. The windowless libraries never load them.
add_library(morvel-resources OBJECT resources/morvel.qrc)
target_link_libraries(morvel-resources PRIVATE Qt5::Core)
target_sources(morvel INTERFACE $<TARGET_OBJECTS:morvel-resources>)
# The catalogues alone, for the tests of windowless areas whose messages are translated.
add_library(morvel-translations OBJECT ${CMAKE_CURRENT_BINARY_DIR}/qrc_morvel_translations.cpp)
target_link_libraries(morvel-translations PRIVATE Qt5::Core)
target_sources(morvel INTERFACE $<TARGET_OBJECTS:morvel-translations>)
