# The build number goes whole into ProductVersion ("1.4.2+70000") but also into the numeric FILEVERSION
# and PRODUCTVERSION of the Windows version resource, whose four parts are 16-bit each.
function(kovra_check_build_number value)
    if(NOT value MATCHES "^[0-9]+$")
        message(FATAL_ERROR
            "KOVRA_BUILD_NUMBER must be a whole number from 0 to 65535 (given: \"${value}\").")
    endif()
    # Compared as text first, so a number too long for CMake's integers is refused too.
    string(LENGTH "${value}" digits)
    if(digits GREATER 5 OR value GREATER 65535)
        message(FATAL_ERROR
            "KOVRA_BUILD_NUMBER ${value} does not fit the Windows version resource: FILEVERSION takes "
            "at most 65535 in each part. Use a build number up to 65535 (ProductVersion keeps the "
            "whole \"x.y.z+build\").")
    endif()
endfunction()
