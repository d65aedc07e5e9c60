# Installation and the Debian package of the desktop program. Included from
# the top-level CMakeLists after the targets exist; without the Qt program
# (TRAVERSE_GUI=OFF) there is nothing to install.
#   cmake --install build --prefix /usr/local
#   cpack --config build/CPackConfig.cmake -B <dir>     -> traverse-adjust_<version>_<arch>.deb
if(NOT TARGET traverse-adjust)
  return()
endif()

include(GNUInstallDirs)

set(TRAVERSE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
# Every program installed, each with its manual page in man/.
set(TRAVERSE_PROGRAMS traverse-adjust traverse-replay traverse-sheet traverse-book)
# The two desktop programs, each with its entry, icon and AppStream file.
set(TRAVERSE_DESKTOP_PROGRAMS traverse-adjust traverse-book)

# Directories the install creates are 0755 whatever the umask of the build.
set(TRAVERSE_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${TRAVERSE_DIRECTORY_PERMISSIONS})

install(TARGETS ${TRAVERSE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The PDF writer with Qt, started by traverse-sheet for a run that writes a PDF.
if(TARGET traverse-sheet-pdf)
  install(TARGETS traverse-sheet-pdf RUNTIME DESTINATION ${TRAVERSE_SHEET_PDF_DIR})
endif()
foreach(program IN LISTS TRAVERSE_DESKTOP_PROGRAMS)
  install(FILES ${TRAVERSE_PACKAGING_DIR}/${program}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${TRAVERSE_PACKAGING_DIR}/icons/${size}x${size}/${program}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${TRAVERSE_PACKAGING_DIR}/icons/scalable/${program}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  string(REPLACE "-" "_" appstream_name ${program})
  install(FILES ${TRAVERSE_PACKAGING_DIR}/org.traverse_adjust.${appstream_name}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endforeach()
install(FILES ${TRAVERSE_PACKAGING_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The user guide with its pictures: traverse-book opens it on F1.
install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.zh-CN.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/guide DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages and the changelog go compressed, as Debian wants them; -n
# keeps the name and time out so the same sources give the same bytes.
set(TRAVERSE_GZIPPED_DIR ${PROJECT_BINARY_DIR}/packaging)
find_program(TRAVERSE_PERL perl REQUIRED)
set(TRAVERSE_GZIPPED)
function(traverse_install_gzipped source output destination)
  # A fourth argument names a Perl filter the text goes through first.
  if(ARGC GREATER 3)
    set(filter ${TRAVERSE_PERL} -CSD ${ARGV3} <)
  else()
    set(filter cat)
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TRAVERSE_GZIPPED_DIR}/zh_CN
    COMMAND ${filter} ${source} | gzip -9 -n -c > ${output}
    DEPENDS ${source} ${ARGV3}
    VERBATIM)
  install(FILES ${output} DESTINATION ${destination})
  set(TRAVERSE_GZIPPED ${TRAVERSE_GZIPPED} ${output} PARENT_SCOPE)
endfunction()

traverse_install_gzipped(${TRAVERSE_PACKAGING_DIR}/debian/changelog
                         ${TRAVERSE_GZIPPED_DIR}/changelog.gz ${CMAKE_INSTALL_DOCDIR})
# Each program's page in English and in Chinese; groff breaks Chinese lines
# only where cjk_breaks.pl marks the places.
foreach(program IN LISTS TRAVERSE_PROGRAMS)
  traverse_install_gzipped(${TRAVERSE_PACKAGING_DIR}/man/${program}.1
                           ${TRAVERSE_GZIPPED_DIR}/${program}.1.gz ${CMAKE_INSTALL_MANDIR}/man1)
  traverse_install_gzipped(${TRAVERSE_PACKAGING_DIR}/man/zh_CN/${program}.1
                           ${TRAVERSE_GZIPPED_DIR}/zh_CN/${program}.1.gz
                           ${CMAKE_INSTALL_MANDIR}/zh_CN/man1
                           ${TRAVERSE_PACKAGING_DIR}/man/cjk_breaks.pl)
endforeach()
add_custom_target(traverse_gzipped_docs ALL DEPENDS ${TRAVERSE_GZIPPED})

set(TRAVERSE_PACKAGE_MAINTAINER "traverse-adjust developers <developers@traverse-adjust.org>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME traverse-adjust)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TRAVERSE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "approximate adjustment of a connecting traverse")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${TRAVERSE_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The extended description; the synopsis line is the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A desktop calculator for surveyors: the angles and sides of a traverse
between two known points are typed one by one; it distributes the azimuth
and coordinate closures and lists the adjusted coordinates. Chinese user
interface.
.
traverse-sheet turns a field-book file into the whole computation table,
a sketch and the tolerance verdict of a grade, as text, HTML, PDF, SVG, CSV,
JSON or an .xlsx workbook, with the rigorous least-squares adjustment beside
the classical one. traverse-replay runs the computation with scripted answers.
traverse-book (导线计算表) edits a field book in a window and shows the
computation table, the sketch and the verdict as the book is typed.")

# Every text on screen is Chinese: without a CJK font it shows as boxes. No
# linked library asks for one, so it is named here.
set(TRAVERSE_CJK_FONT "fonts-arphic-uming | fonts-noto-cjk")
# The dialogs' own buttons (OK, Cancel) in Chinese come from Qt's translations.
# The PDF's digits and minute and second marks come from DejaVu Serif.
set(TRAVERSE_RUNTIME_DATA "${TRAVERSE_CJK_FONT}, fonts-dejavu-core, qt6-translations-l10n")
find_program(TRAVERSE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TRAVERSE_DPKG_SHLIBDEPS)
  # The Qt, C++ and C runtime packages with the versions the binary needs.
  # libqt6widgets6 brings libqt6gui6, whose X11 platform plugin shows the window.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${TRAVERSE_RUNTIME_DATA}")
else()
  find_package(Qt6 REQUIRED COMPONENTS Core)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6widgets6 (>= ${Qt6_VERSION}), libqt6gui6 (>= ${Qt6_VERSION}), libqt6core6 (>= ${Qt6_VERSION}), libxlsxwriter4, zlib1g, libstdc++6, libc6, ${TRAVERSE_RUNTIME_DATA}")
endif()

include(CPack)
