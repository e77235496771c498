# Fails when a source file includes a header of a folder that its own folder
# may not depend on. The source root is every target's include root, so the
# compiler accepts any such include, and a static library only misses it at
# the final link, if at all: this is the check that keeps the layers.
#
#   cmake -DSOURCE_DIR=<source root> [-DSTAMP=<file>] -P cmake/CheckLayers.cmake
#
# Only includes of the program's own folders count ("pricing/Binomial.h");
# the system's and the libraries' ("hwy/highway.h") are not looked at.

cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers.cmake needs -DSOURCE_DIR=<source root>")
endif()

set(failures)
foreach(folder IN LISTS korvel_layer_folders)
  file(GLOB files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)/[^/\"]*\".*" "\\1" target "${line}")
      # A path up and out of the folder is refused whatever it names.
      if(target MATCHES "(^|/)\\.\\.(/|$)")
        string(STRIP "${line}" line)
        list(APPEND failures "${file}: ${line} (no paths with ..)")
        continue()
      endif()
      # A known folder, or one of the test or tool folders under it.
      if(NOT target IN_LIST korvel_layer_folders AND NOT target STREQUAL "tests" AND NOT target STREQUAL "tools")
        continue()
      endif()
      if(target STREQUAL folder OR target IN_LIST korvel_may_${folder})
        continue()
      endif()
      string(STRIP "${line}" line)
      list(JOIN korvel_may_${folder} " " may)
      list(APPEND failures "${file}: ${line} (${folder}/ may include ${folder} ${may})")
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "includes against the layers:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
