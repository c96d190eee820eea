# The installed program: the binary, its manual page, the desktop entry and icon for the window,
# the user's documentation and the example service unit. Nothing else of the build is installed.
include(GNUInstallDirs)

# What an install puts in place under its prefix, kept apart from CMake's install_manifest.txt
# (which cpack rewrites with the package's own paths): one record a prefix in
# install-records/, with the files and the folders that the install made, so that
# scripts/uninstall.sh takes away exactly these and leaves the folders that were there before.
# The folders the files go to, as the rules below name them:
set(zorvane_install_folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}/applications
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps ${CMAKE_INSTALL_MANDIR}/man1
  ${CMAKE_INSTALL_DOCDIR}/docs/images ${CMAKE_INSTALL_DOCDIR}/examples)
install(CODE "set(zorvane_install_folders \"${zorvane_install_folders}\")
  set(zorvane_install_records \"${CMAKE_CURRENT_BINARY_DIR}/install-records\")")
# A staged install (DESTDIR, as cpack's) makes a package's tree, not the machine's: no record.
install(CODE [[
  set(zorvane_made_folders)
  foreach(folder IN LISTS zorvane_install_folders)
    set(path "${CMAKE_INSTALL_PREFIX}/${folder}")
    while(NOT EXISTS "${path}")
      list(APPEND zorvane_made_folders "${path}")
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES zorvane_made_folders)
]])

install(TARGETS zorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/zorvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/zorvane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page and the changelog go in compressed, as man and Debian's policy expect them;
# gzip -n keeps the build's time out of them, so the same sources make the same files.
set(compressed_dir ${CMAKE_CURRENT_BINARY_DIR}/compressed)
set(compressed_files)
foreach(source docs/zorvane.1 data/changelog)
  get_filename_component(name ${source} NAME)
  set(compressed ${compressed_dir}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed_dir}
    COMMAND sh -c "\"$1\" -9 -n -c \"$2\" > \"$3\"" sh ${ZORVANE_GZIP}
      ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${compressed}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND compressed_files ${compressed})
endforeach()
add_custom_target(zorvane_compressed_docs ALL DEPENDS ${compressed_files})
install(FILES ${compressed_dir}/zorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The user's documentation keeps the folders of the source tree, so that the README's links to
# the keys and to the pictures hold where it is installed.
install(FILES README.md ${compressed_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/keys.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES docs/images/terminal-make-menu.png docs/images/window-make-menu.png
  docs/images/page-make-menu.png
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/images)
# The service for --serve is an example for the administrator to copy and enable, not a unit
# that every install of the console puts where systemd looks: it serves to the network, on an
# address, port and names that only the administrator can choose.
install(FILES data/zorvane.service DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Last of the rules, when every file is in place. An install over an earlier one into the same
# prefix finds the folders there: the earlier record's folders and files are kept.
install(CODE [[
  string(SHA256 key "${CMAKE_INSTALL_PREFIX}")
  set(record "${zorvane_install_records}/${key}.txt")
  set(lines "prefix ${CMAKE_INSTALL_PREFIX}")
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    list(APPEND lines "file ${file}")
  endforeach()
  foreach(folder IN LISTS zorvane_made_folders)
    list(APPEND lines "folder ${folder}")
  endforeach()
  if(EXISTS "${record}")
    file(STRINGS "${record}" earlier REGEX "^(file|folder) ")
    list(APPEND lines ${earlier})
  endif()
  list(REMOVE_DUPLICATES lines)
  list(JOIN lines "\n" text)
  if("$ENV{DESTDIR}" STREQUAL "")
    file(WRITE "${record}" "${text}\n")
  endif()
]])

# The Debian package: `cpack -G DEB` in the build folder makes zorvane_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VENDOR "The ZORVANE developers")
set(CPACK_PACKAGE_CONTACT "The ZORVANE developers <zorvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of the control file's long description, each under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A full-screen, keyboard-driven console on an emulated 80 x 25 colour text"
  "screen, in a terminal or a window of its own: the operator picks a make,"
  "attaches the phone, picks a model, watches a link set-up that always ends in"
  "a communications timeout, and removes the phone. It holds no telephone data"
  "and talks to no device; the link is timed pictures and tones.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binary links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
