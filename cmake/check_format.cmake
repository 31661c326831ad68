# Fails when a C++ source of the repository is not as clang-format (.clang-format) writes it.
# Run by ctest: cmake -DSOURCE_DIR=<repository> -DCLANG_FORMAT=<program> -P cmake/check_format.cmake
# The fix is `clang-format -i FILE` on each file it names.
cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR OR NOT CLANG_FORMAT)
  message(FATAL_ERROR "SOURCE_DIR and CLANG_FORMAT must be set")
endif()

set(sources "")
foreach(folder codecs platform base archive app ui res tools tests bench fuzz)
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp
       ${SOURCE_DIR}/${folder}/*.h)
  list(APPEND sources ${found})
endforeach()
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()

execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status
                ERROR_VARIABLE diagnostics)
if(NOT status EQUAL 0)
  string(REGEX MATCHALL "[^\n]+: error: code should be clang-formatted" lines "${diagnostics}")
  set(files "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" file "${line}")
    list(APPEND files "${file}")
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(JOIN files "\n  " files)
  message(FATAL_ERROR "${diagnostics}\nNot formatted as .clang-format says (clang-format -i):\n  "
                      "${files}")
endif()
message(STATUS "${count} sources formatted as .clang-format says")
