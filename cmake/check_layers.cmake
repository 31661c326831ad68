# Fails when a source includes a header of a layer above its own. Run by ctest:
#   cmake -DSOURCE_DIR=<repository> -P cmake/check_layers.cmake
# Each layer may include its own headers and those of the layers listed for it; the three
# interfaces sit side by side and never include one another (ui/shared is theirs in common).
cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(layers codecs platform base archive app ui/shared ui/console ui/win32)
set(below_codecs "")
set(below_platform codecs)
set(below_base codecs platform)
set(below_archive codecs platform base)
set(below_app codecs platform base archive)
set(below_ui/shared codecs platform base archive app)
set(below_ui/console codecs platform base archive app ui/shared)
set(below_ui/win32 codecs platform base archive app ui/shared res)

# The layer a repository path ("archive/format.h") belongs to; "" for none of them.
function(layer_of path out)
  set(found "")
  foreach(layer IN LISTS layers ITEMS res)
    string(LENGTH "${layer}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${layer}/")
      set(found "${layer}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(faults 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${layer}/*.h"
       "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    layer_of("${source}" own)
    if(NOT own STREQUAL layer)
      continue()  # ui/ itself holds only folders; a deeper match is checked under its own name
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
      layer_of("${included}" target)
      if(target STREQUAL "" OR target STREQUAL layer)
        continue()
      endif()
      if(NOT target IN_LIST below_${layer})
        message(SEND_ERROR "${source} (${layer}) includes \"${included}\" (${target}), "
                           "which does not sit below it")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) point upwards; the layers, lowest first: "
                      "codecs, platform, base, archive, app, then ui/shared, ui/console, ui/win32")
endif()
message(STATUS "Every include points downwards")
