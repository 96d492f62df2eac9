# The programs built from the same sources: one row each, brezo_variant(COMMAND PREFIX TITLE VERSION
# DATABASE CLIENTS_GRID_LEFT). Each field is a cache setting <PREFIX>_TITLE, <PREFIX>_VERSION,
# <PREFIX>_DB_LOCATION, <PREFIX>_CLIENTS_GRID_LEFT with the row's value as its default. The build, the
# install, the package, its manual pages and changelog, and the tests read BREZO_VARIANTS and
# BREZO_VARIANT_<command>_{TITLE,VERSION,DATABASE,CLIENTS_GRID_LEFT} (the version as 1.0.5, with
# _MAJOR, _MINOR, _REVISION). The first row is the package's own: its version is the package's.
include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)

set(BREZO_VARIANTS "")
macro(brezo_variant command prefix title version database clients_grid_left)
  set(${prefix}_TITLE "${title}" CACHE STRING "Application title of ${command}")
  set(${prefix}_VERSION "${version}" CACHE STRING
      "Version (major.minor.revision, leading zeros allowed: 1.00.0005) of ${command}")
  set(${prefix}_DB_LOCATION "${database}" CACHE STRING
      "Database of ${command}: a relative name is that .mdb in the working folder, else a fixed path")
  set(${prefix}_CLIENTS_GRID_LEFT "${clients_grid_left}" CACHE STRING
      "Left edge (twips) of the clients' grid on the intake of ${command}")
  list(APPEND BREZO_VARIANTS ${command})
  set(BREZO_VARIANT_${command}_TITLE "${${prefix}_TITLE}")
  set(BREZO_VARIANT_${command}_DATABASE "${${prefix}_DB_LOCATION}")
  set(BREZO_VARIANT_${command}_CLIENTS_GRID_LEFT "${${prefix}_CLIENTS_GRID_LEFT}")
  brezo_parse_version(${prefix}_VERSION "${${prefix}_VERSION}" BREZO_VARIANT_${command}_VERSION)
endmacro()

brezo_variant(brezo98 BREZO "Brezo98" 1.0.5 bd1 120)
brezo_variant(brezo98-proyecto BREZO_PROYECTO "BREZO 98" 1.0.7 "${CMAKE_SOURCE_DIR}/bd1.mdb" 0)
