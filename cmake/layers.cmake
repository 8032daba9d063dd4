# Layers checked by the build.
#
#   kovra_check_layers(<target> ROOT <folder> [ALLOW <folder>...])
#
# Every source of <target> that lies under ROOT may include, with `#include "folder/…"`, headers of its
# own top folder (the first folder of its path under ROOT) and of the ALLOW folders only. Any other
# include fails the build of <target> with the file, the line and what the target may use, so a
# subsystem that reaches into another one, or a layer that reaches up, never builds. Headers outside
# ROOT (Qt, the standard library, <…> includes) are not looked at.
#
# The check runs as a build step of its own before <target> is compiled; it reruns when a source or
# this file changes. cmake/check_layers.cmake is the script it runs (also usable with `cmake -P`).

set(KOVRA_LAYERS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake)

function(kovra_check_layers target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "ROOT" "ALLOW")
    if(NOT arg_ROOT)
        message(FATAL_ERROR "kovra_check_layers(${target}): ROOT is required")
    endif()
    get_filename_component(root "${arg_ROOT}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(files)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR ${source_dir})
        if(NOT path MATCHES "\\.(h|hpp|cpp|cc)$" OR NOT EXISTS "${path}")
            continue()
        endif()
        file(RELATIVE_PATH relative "${root}" "${path}")
        if(NOT relative MATCHES "^\\.\\./")
            list(APPEND files "${path}")
        endif()
    endforeach()
    if(NOT files)
        return()
    endif()
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_layers.txt)
    string(REPLACE ";" "\n" file_lines "${files}")
    file(CONFIGURE OUTPUT ${list_file} CONTENT "${file_lines}\n")
    string(REPLACE ";" "," allowed "${arg_ALLOW}")
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_layers.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DFILES=${list_file} -DALLOW=${allowed}
            -DTARGET=${target} -DSTAMP=${stamp} -P ${KOVRA_LAYERS_SCRIPT}
        DEPENDS ${files} ${list_file} ${KOVRA_LAYERS_SCRIPT}
        COMMENT "Checking the layers of ${target}"
        VERBATIM)
    add_custom_target(${target}_layers DEPENDS ${stamp})
    add_dependencies(${target} ${target}_layers)
endfunction()

#   kovra_check_qml_layers(<target> ROOT <folder>)
#
# The same rule for the QML of one module: a QML file in <ROOT>/<subsystem>/qml/ may name the types of
# its own subsystem (its QML files and the QML_NAMED_ELEMENT of its qml/*_types.h) and those of the
# shared folder <ROOT>/qml/, never a type another subsystem's qml/ folder defines. Checked as a build
# step before <target>; cmake/check_qml_layers.cmake is the script it runs.

set(KOVRA_QML_LAYERS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_qml_layers.cmake)

function(kovra_check_qml_layers target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "ROOT" "")
    if(NOT arg_ROOT)
        message(FATAL_ERROR "kovra_check_qml_layers(${target}): ROOT is required")
    endif()
    get_filename_component(root "${arg_ROOT}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB files CONFIGURE_DEPENDS ${root}/*/qml/*.qml ${root}/*/qml/*_types.h)
    if(NOT files)
        return()
    endif()
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_qml_layers.txt)
    string(REPLACE ";" "\n" file_lines "${files}")
    file(CONFIGURE OUTPUT ${list_file} CONTENT "${file_lines}\n")
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_qml_layers.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DFILES=${list_file} -DTARGET=${target} -DSTAMP=${stamp}
            -P ${KOVRA_QML_LAYERS_SCRIPT}
        DEPENDS ${files} ${list_file} ${KOVRA_QML_LAYERS_SCRIPT}
        COMMENT "Checking the QML layers of ${target}"
        VERBATIM)
    add_custom_target(${target}_qml_layers DEPENDS ${stamp})
    add_dependencies(${target} ${target}_qml_layers)
endfunction()
