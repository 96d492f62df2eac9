# Installation into the standard places and a Debian package (cpack -G DEB).
include(GNUInstallDirs)
install(TARGETS brezo98 brezo98-proyecto brezo-db brezo98-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(_app_id es.inmobiliariabrezo.Brezo98)
install(FILES packaging/${_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${_app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/${_app_id}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME brezo98)
set(CPACK_PACKAGE_VERSION ${BREZO_VERSION})
set(CPACK_PACKAGE_VENDOR "Inmobiliaria BREZO S.L.")
set(CPACK_PACKAGE_CONTACT "Inmobiliaria BREZO S.L. <informatica@inmobiliariabrezo.es>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Office management for a small real-estate agency")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)  # the build keeps its debug information; the package does not need it
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Shared libraries are found by dpkg-shlibdeps; the rest are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sqlite3")
include(CPack)

# The desktop entry and the metainfo must pass the freedesktop validators.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(DESKTOP_FILE_VALIDATE AND APPSTREAMCLI)
  add_test(NAME packaging_desktop_entry COMMAND ${DESKTOP_FILE_VALIDATE} ${CMAKE_SOURCE_DIR}/packaging/${_app_id}.desktop)
  add_test(NAME packaging_metainfo COMMAND ${APPSTREAMCLI} validate --no-net ${CMAKE_SOURCE_DIR}/packaging/${_app_id}.metainfo.xml)
endif()
