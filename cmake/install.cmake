# Installation into the standard places and a Debian package (cpack -G DEB).
include(GNUInstallDirs)
install(TARGETS ${BREZO_VARIANTS} brezo-db brezo98-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(_app_id es.inmobiliariabrezo.Brezo98)
install(FILES packaging/${_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${_app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/${_app_id}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The package is named after the first program of cmake/variants.cmake and has its version.
list(GET BREZO_VARIANTS 0 _first)
set(CPACK_PACKAGE_NAME ${_first})
set(CPACK_PACKAGE_VERSION ${BREZO_VARIANT_${_first}_VERSION})

# Each program as the manual page and the package say where its database is: "bd1.mdb, en la carpeta
# desde la que se inicia" as its --help says it; the description and the changelog name each one.
set(_programs_described "")
set(_programs_versions "")
foreach(_program ${BREZO_VARIANTS})
  set(_location "${BREZO_VARIANT_${_program}_DATABASE}")
  cmake_path(GET _location EXTENSION _extension)
  if(NOT _extension)
    string(APPEND _location .mdb)
  endif()
  set(BREZO_VARIANT_${_program}_DATABASE_FILE "${_location}")
  if(IS_ABSOLUTE "${_location}")
    list(APPEND _programs_described "${_program} (a fixed database path)")
  else()
    list(APPEND _programs_described "${_program} (database in the working folder)")
  endif()
  if(_program STREQUAL _first)
    list(APPEND _programs_versions "${BREZO_VARIANT_${_program}_VERSION} de ${BREZO_VARIANT_${_program}_TITLE}")
  else()
    list(APPEND _programs_versions
         "${BREZO_VARIANT_${_program}_VERSION} de ${BREZO_VARIANT_${_program}_TITLE} (${_program})")
  endif()
endforeach()
# "a, b and c": the last two joined by the word given.
function(brezo_join_words out word)
  set(_items ${ARGN})
  list(POP_BACK _items _last)
  list(JOIN _items ", " _text)
  if(_text)
    set(_text "${_text} ${word} ${_last}")
  else()
    set(_text "${_last}")
  endif()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()
list(JOIN _programs_described ",\n" _programs_described)
brezo_join_words(BREZO_CHANGELOG_VERSIONS y ${_programs_versions})
set(CPACK_PACKAGE_VENDOR "Inmobiliaria BREZO S.L.")
set(CPACK_PACKAGE_CONTACT "Inmobiliaria BREZO S.L. <informatica@inmobiliariabrezo.es>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Office management for a small real-estate agency")
# The first line of the package's description is the summary; this is the rest.
set(CPACK_PACKAGE_DESCRIPTION "The office program of Inmobiliaria BREZO S.L.: a login by access code, a main
menu of departments and sections, a client intake window and five review
screens over the agency's queues (clients to accept, contracts to confirm,
properties needing service or an appraisal, modified contracts), statistics,
backups and an import of clients from a spreadsheet. The data lives in one
SQLite database file that the copies of the program on a computer share, or,
for several desks, on a PostgreSQL server. The interface is in Spanish.

The package holds the builds of the program, from the same sources:
${_programs_described};
and the tools brezo-db (creates, fills, checks, upgrades and copies databases,
files or on a server) and brezo98-admin (sets the access codes and the
database in use).")

# The manual pages and the package's changelog carry the date of the release in the metainfo.
set(_metainfo ${CMAKE_SOURCE_DIR}/packaging/${_app_id}.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_metainfo})
file(STRINGS ${_metainfo} _release REGEX "<release ")
if(NOT _release MATCHES "date=\"([0-9]+-[0-9]+-[0-9]+)\"")
  message(FATAL_ERROR "${_metainfo} names no release date.")
endif()
set(BREZO_RELEASE_DATE ${CMAKE_MATCH_1})
execute_process(COMMAND date -u -R -d "${BREZO_RELEASE_DATE} 12:00" OUTPUT_VARIABLE BREZO_RELEASE_DATE_RFC
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Manual pages (section 1, in Spanish, as the programs' --help) and the changelog, gzipped as Debian
# wants them: best compression and no name or time stamp inside.
set(_docs ${CMAKE_BINARY_DIR}/packaging)
set(_gzipped)
function(brezo_gzipped_doc template name)
  configure_file(${template} ${_docs}/${name} @ONLY)
  add_custom_command(OUTPUT ${_docs}/${name}.gz
    COMMAND gzip -9n -c ${_docs}/${name} > ${_docs}/${name}.gz
    DEPENDS ${_docs}/${name})
  set(_gzipped ${_gzipped} ${_docs}/${name}.gz PARENT_SCOPE)
endfunction()
set(MAN_DATE ${BREZO_RELEASE_DATE})
foreach(_program ${BREZO_VARIANTS})
  string(TOUPPER ${_program} MAN_NAME)
  set(MAN_COMMAND ${_program})
  set(MAN_TITLE "${BREZO_VARIANT_${_program}_TITLE}")
  set(MAN_VERSION ${BREZO_VARIANT_${_program}_VERSION})
  set(MAN_DATABASE "${BREZO_VARIANT_${_program}_DATABASE_FILE}")
  set(MAN_DATABASE_WHERE "")
  if(NOT IS_ABSOLUTE "${MAN_DATABASE}")
    set(MAN_DATABASE_WHERE ", en la carpeta desde la que se inicia")
  endif()
  brezo_gzipped_doc(${CMAKE_SOURCE_DIR}/packaging/man/program.1.in ${_program}.1)
endforeach()
set(MAN_VERSION ${CPACK_PACKAGE_VERSION})
foreach(_tool brezo-db brezo98-admin)
  brezo_gzipped_doc(${CMAKE_SOURCE_DIR}/packaging/man/${_tool}.1 ${_tool}.1)
endforeach()
brezo_gzipped_doc(${CMAKE_SOURCE_DIR}/packaging/changelog.Debian.in changelog.Debian)
add_custom_target(brezo-package-docs ALL DEPENDS ${_gzipped})
list(FILTER _gzipped INCLUDE REGEX "\\.1\\.gz$")
install(FILES ${_gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_docs}/changelog.Debian.gz packaging/copyright docs/ejemplo-importacion.csv
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brezo98)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Packaging revision 1: the package carries its own changelog.Debian, as a Debian revision does.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_STRIP_FILES ON)  # the build keeps its debug information; the package does not need it
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Shared libraries are found by dpkg-shlibdeps; the rest are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libpq5 by name: the engine opens it only when a server is used, so shlibdeps does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation, libpq5")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sqlite3")
include(CPack)

# The desktop entry and the metainfo must pass the freedesktop validators.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(DESKTOP_FILE_VALIDATE AND APPSTREAMCLI)
  add_test(NAME packaging_desktop_entry COMMAND ${DESKTOP_FILE_VALIDATE} ${CMAKE_SOURCE_DIR}/packaging/${_app_id}.desktop)
  add_test(NAME packaging_metainfo COMMAND ${APPSTREAMCLI} validate --no-net ${CMAKE_SOURCE_DIR}/packaging/${_app_id}.metainfo.xml)
endif()

# The package passes lintian with no error, and its manual pages name what the --help texts name. Of the
# normal build only: the sanitizers' build is not packaged.
if(NOT BREZO_SANITIZE)
  add_test(NAME packaging_lintian COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/lintian_test.sh ${CMAKE_BINARY_DIR}
                                         ${BREZO_VARIANTS})
  set_tests_properties(packaging_lintian PROPERTIES TIMEOUT 600)
endif()
