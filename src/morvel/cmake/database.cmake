# Library database: schema, migrations, media rows and the saved story. Windowless.
set(area ${CMAKE_CURRENT_LIST_DIR}/../database)
varnesk_library(morvel-database
  SOURCES
    ${area}/DbManager.cpp ${area}/DbManager.h
    ${area}/private/DbMigrator.cpp ${area}/private/DbMigrator.h
    ${area}/private/DbSql.cpp ${area}/private/DbSql.h
    ${area}/private/DbStoryStore.cpp ${area}/private/DbStoryStore.h
  LIBS Varnesk::common-utils Varnesk::kvskin Qt5::Core Qt5::Sql
  PUBLIC_INCLUDES ${area})

target_link_libraries(morvel PUBLIC Varnesk::morvel-database)
