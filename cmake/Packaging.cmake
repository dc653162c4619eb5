# Installing (cmake --install) and the Debian package (cpack -G DEB): the
# program, the two tools a user needs beside it (an empty index, the CSV
# export), and the desktop files from data/.
if(QLX_BUILD_GUI)
  install(TARGETS qinglanxia RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET qlx_make_index)
  install(TARGETS qlx_make_index qlx_export_csv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(CPACK_PACKAGE_NAME qinglanxia)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "青岚匣")
set(CPACK_PACKAGE_CONTACT "qinglanxia maintainers <qinglanxia@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Index and browse the Steam Workshop items you subscribe to")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool for players who subscribe to many Steam Workshop items of one game: it indexes "
    "the item folders, archives each item's workshop page and pictures, and lets you browse, search, "
    "mark, sort, copy, back up and export the collection.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The runtime packages come from the libraries the programs link
# (dpkg-shlibdeps), and Qt's own translations so that its dialogs and buttons
# speak the user's language; a CJK font is needed to read the windows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei")
include(CPack)
