# The Windows build compiles GoogleTest from source (root CMakeLists.txt); this file lets
# find_package(GTest) accept those targets as the package.
if(NOT TARGET GTest::gtest_main)
  set(GTest_FOUND FALSE)
endif()
