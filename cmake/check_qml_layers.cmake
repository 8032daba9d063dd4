# cmake -DROOT=<folder> -DFILES=<list file> -DTARGET=<name> [-DSTAMP=<file>] -P check_qml_layers.cmake
# FILES names QML files and *_types.h headers of subsystems' qml/ folders (<ROOT>/<subsystem>/qml/…).
# Each subsystem defines the QML types named by its QML files and by the QML_NAMED_ELEMENT of its
# *_types.h; the check fails when a QML file names a type another subsystem defines. Comments and
# strings are not looked at. Types of the shared folder (<ROOT>/qml) are for everyone and are not
# listed. See layers.cmake.

if(NOT ROOT OR NOT FILES)
    message(FATAL_ERROR "check_qml_layers: ROOT and FILES are required")
endif()
file(STRINGS "${FILES}" files)

# Which subsystem defines each type: a variable owner_<Type> per type.
set(qml_files)
foreach(file IN LISTS files)
    if(file STREQUAL "")
        continue()
    endif()
    file(RELATIVE_PATH relative "${ROOT}" "${file}")
    if(NOT relative MATCHES "^([^/]+)/qml/([^/]+)$")
        message(FATAL_ERROR "check_qml_layers: ${relative} is not in a subsystem's qml/ folder")
    endif()
    set(subsystem "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(name MATCHES "^(.+)\\.qml$")
        set(owner_${CMAKE_MATCH_1} "${subsystem}")
        list(APPEND qml_files "${file}")
    elseif(name MATCHES "_types\\.h$")
        file(READ "${file}" header)
        string(REGEX MATCHALL "QML_NAMED_ELEMENT\\([A-Za-z_][A-Za-z0-9_]*\\)" named "${header}")
        foreach(entry IN LISTS named)
            string(REGEX REPLACE "^QML_NAMED_ELEMENT\\(([A-Za-z0-9_]+)\\)$" "\\1" type "${entry}")
            set(owner_${type} "${subsystem}")
        endforeach()
    endif()
endforeach()

# Every name a QML file uses: the words outside comments and strings that begin with a capital.
set(faults)
foreach(file IN LISTS qml_files)
    file(RELATIVE_PATH relative "${ROOT}" "${file}")
    string(REGEX MATCH "^[^/]+" own "${relative}")
    file(READ "${file}" text)
    # A list separator inside the text would split it.
    string(REPLACE ";" " " text "${text}")
    # One left-to-right pass: whichever of a comment, a string or a word begins first is taken whole.
    string(REGEX MATCHALL
        "//[^\n]*|/\\*([^*]|\\*+[^*/])*\\*+/|\"([^\"\\\\\n]|\\\\.)*\"|'([^'\\\\\n]|\\\\.)*'|[A-Za-z_][A-Za-z0-9_]*"
        tokens "${text}")
    set(seen)
    foreach(token IN LISTS tokens)
        if(NOT token MATCHES "^[A-Z]")
            continue()
        endif()
        if(DEFINED owner_${token} AND NOT owner_${token} STREQUAL own)
            list(FIND seen "${token}" at)
            if(at LESS 0)
                list(APPEND seen "${token}")
                list(APPEND faults "  ${relative}: ${token} (${owner_${token}}/qml)")
            endif()
        endif()
    endforeach()
endforeach()
if(faults)
    string(REPLACE ";" "\n" report "${faults}")
    message(FATAL_ERROR "${TARGET}: a subsystem's QML names a type of another subsystem (share it from "
        "the qml/ folder instead):\n${report}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
