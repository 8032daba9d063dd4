# cmake -DVALUE=<build number> -P check_build_number.cmake: the configuration's check on its own.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/build_number.cmake)
kovra_check_build_number("${VALUE}")
message(STATUS "build number ${VALUE} accepted")
