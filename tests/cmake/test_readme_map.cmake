# The README's source map names every file under src/: by its name (record_model.h), by its stem and a
# star for a file pair (record_model.*), or, for a folder the map describes file by file, by its path
# from src/'s folder (upgrades/v3.sql).
#   cmake -DSOURCE_DIR=... -P test_readme_map.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${SOURCE_DIR}/README.md readme)
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
if(NOT files)
  message(FATAL_ERROR "No files found under ${SOURCE_DIR}/src")
endif()

set(faults "")
foreach(file IN LISTS files)
  get_filename_component(name ${file} NAME)
  if(name STREQUAL "CMakeLists.txt")
    continue() # every folder has one; the layers' section says what it does
  endif()
  get_filename_component(stem ${file} NAME_WE)
  # Whole words only: "view.h" must not count as named by "review.h".
  string(REGEX REPLACE "([.+*?^$()\\[\\]{}|])" "\\\\\\1" quoted_name "${name}")
  string(REGEX REPLACE "([.+*?^$()\\[\\]{}|])" "\\\\\\1" quoted_stem "${stem}")
  if(readme MATCHES "(^|[^A-Za-z0-9_])(${quoted_name}|${quoted_stem}\\.\\*)($|[^A-Za-z0-9_])")
    continue()
  endif()
  list(APPEND faults "src/${file}")
endforeach()

list(LENGTH files count)
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The README's source map (section \"Source tree\") names none of:\n  ${text}")
endif()
message("${count} files under src/, each named in the README")
