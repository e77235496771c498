# The Debian package (`make package`): everything the install rules put in
# place, under /usr. The run-time dependencies are read off the installed
# programs by dpkg-shlibdeps, so they follow what the programs link.
# The install step does not build: `make install` and `make package` build the
# programs first, and a package test in the build tree must not set off a
# build of everything.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

include(${CMAKE_CURRENT_LIST_DIR}/Hardening.cmake)
include(GNUInstallDirs)

# The copyright file and the changelog where Debian's policy wants them. The
# changelog's latest entry must be this version: bump both together.
set(changelog ${CMAKE_CURRENT_LIST_DIR}/package/changelog)
file(STRINGS ${changelog} latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^korvel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/package/changelog has no entry for ${PROJECT_VERSION} at its top")
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nc ${changelog} > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(korvel_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/package/copyright ${CMAKE_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VENDOR "Korvel")
set(CPACK_PACKAGE_CONTACT "Korvel developers <developers@korvel.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stock option pricing on a binomial lattice")
set(CPACK_PACKAGE_DESCRIPTION "A desktop calculator for European and American call and put prices on a
binomial lattice, under two lattice approximations, with a chart of all
four prices against the stock price. The same pricer on the command line,
korvel-price, values single options with their Greeks, finds implied
volatilities and prices CSV books of options in bulk.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://korvel.example.org")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Stripping keeps the compilers' .comment section, which Debian's lintian
# counts as unneeded in a package; the installed programs lose it. The
# programs' own install rules come first (the subdirectories are added
# before this file is included).
install(CODE "
  foreach(program korvel korvel-price)
    set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
    if(EXISTS \"\${file}\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${file}\"
        RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"cannot remove the .comment section of \${file}\")
      endif()
    endif()
  endforeach()")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The font the windows are laid out for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
# The Python package korvel: numpy for its arrays; pandas and Dask only for
# books and clusters.
if(KORVEL_BUILD_PYTHON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-numpy")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pandas, python3-dask, python3-distributed")
endif()

include(CPack)
