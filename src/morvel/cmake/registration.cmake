# The account pages shown before the main content, and the program's requests to the
# account and upload services.
find_package(Qt5 5.15 REQUIRED COMPONENTS Network NetworkAuth WebKitWidgets)

# The OAuth 1.0 client pair the account service issued to the program. The defaults are a
# development pair issued to nobody; a release build sets the real one. Kept scrambled in the
# binary (registration/private/ClientCredentials.cpp).
set(VARNESK_OAUTH_CONSUMER_KEY "d3564b77ea29b7a26f66243605cca8b0" CACHE STRING
    "OAuth 1.0 consumer key of the account service (32 lower-case hexadecimal characters)")
set(VARNESK_OAUTH_CONSUMER_SECRET "hqEFruIATQK3moMsIS7UQX89GByQ6jRlgVxNbW4u2J5" CACHE STRING
    "OAuth 1.0 consumer secret of the account service (43 ASCII characters)")
if(NOT VARNESK_OAUTH_CONSUMER_KEY MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "VARNESK_OAUTH_CONSUMER_KEY must be lower-case hexadecimal")
endif()
string(FIND "${VARNESK_OAUTH_CONSUMER_SECRET}" "\"" secret_quote)
string(FIND "${VARNESK_OAUTH_CONSUMER_SECRET}" "\\" secret_backslash)
if(VARNESK_OAUTH_CONSUMER_SECRET STREQUAL "" OR NOT secret_quote EQUAL -1 OR NOT secret_backslash EQUAL -1
   OR VARNESK_OAUTH_CONSUMER_SECRET MATCHES ";")
  message(FATAL_ERROR "VARNESK_OAUTH_CONSUMER_SECRET must be ASCII without quotes, backslashes or semicolons")
endif()

set(area ${CMAKE_CURRENT_LIST_DIR}/../registration)

# The requests to the account and upload services: windowless. They send through the
# process's online services (OnlineServices).
varnesk_library(morvel-online
  SOURCES
    ${area}/AnonymousUploadRequest.cpp ${area}/AnonymousUploadRequest.h
    ${area}/LogInRestRequest.cpp ${area}/LogInRestRequest.h
    ${area}/ResetPasswordRestRequest.cpp ${area}/ResetPasswordRestRequest.h
    ${area}/RESTRequest.cpp ${area}/RESTRequest.h
    ${area}/SignUpRestRequest.cpp ${area}/SignUpRestRequest.h
    ${area}/private/ClientCredentials.cpp ${area}/private/ClientCredentials.h
  LIBS Varnesk::morvel-config Varnesk::morvel-platform Varnesk::common-utils Qt5::Core Qt5::Network
       Qt5::NetworkAuth PkgConfig::JSONCPP
  PUBLIC_INCLUDES ${area})
set_source_files_properties(${area}/private/ClientCredentials.cpp PROPERTIES COMPILE_DEFINITIONS
  "VARNESK_OAUTH_CONSUMER_KEY=\"${VARNESK_OAUTH_CONSUMER_KEY}\";VARNESK_OAUTH_CONSUMER_SECRET=\"${VARNESK_OAUTH_CONSUMER_SECRET}\"")

# The account pages.
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/Registration.ui
  ${area}/RegistrationCalendar.cpp ${area}/RegistrationCalendar.h
  ${area}/RegistrationCheckBox.cpp ${area}/RegistrationCheckBox.h
  ${area}/RegistrationDescription.cpp ${area}/RegistrationDescription.h
  ${area}/RegistrationDropDown.cpp ${area}/RegistrationDropDown.h
  ${area}/RegistrationErrorPopUp.ui
  ${area}/RegistrationErrorToolTip.cpp ${area}/RegistrationErrorToolTip.h
  ${area}/RegistrationFlow.cpp ${area}/RegistrationFlow.h
  ${area}/RegistrationHeader.cpp ${area}/RegistrationHeader.h
  ${area}/RegistrationHtmlView.cpp ${area}/RegistrationHtmlView.h
  ${area}/RegistrationLinkButton.cpp ${area}/RegistrationLinkButton.h
  ${area}/RegistrationText.cpp ${area}/RegistrationText.h
  ${area}/RegistrationWebBrowser.ui)
target_link_libraries(morvel PUBLIC Varnesk::morvel-online Qt5::Widgets Qt5::WebKitWidgets PkgConfig::JSONCPP)
