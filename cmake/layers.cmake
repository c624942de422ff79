# The library's layers. Each folder of lib/ is one area, built as a target of
# its own, that says which other areas it uses and which of its headers the
# others may include. The build checks every #include of the library, the
# tools and the benchmark against these declarations before it compiles
# anything: a dependency the layers forbid fails the build.
#
#   orxio_area(<name> USES <areas...> EXPORTS <headers...> SOURCES <files...>)
#     declares lib/<name>/ (the folder of the calling CMakeLists.txt).
#     EXPORTS lists the headers, relative to the folder, that areas using
#     this one may include; FACES those that programs outside the library
#     (tools, benchmark) may include.
#   orxio_client(<target> USES <areas...>)
#     a program outside the library: it includes the public headers, its own
#     files and the FACES of the areas it names, nothing else.
#   orxio_check_layers()
#     after every area and client: adds the check that the targets wait for.

set_property(GLOBAL PROPERTY ORXIO_AREAS "")
set_property(GLOBAL PROPERTY ORXIO_CLIENTS "")

function(orxio_area name)
  cmake_parse_arguments(AREA "" "" "USES;EXPORTS;FACES;SOURCES" ${ARGN})
  add_library(orxio_${name} OBJECT ${AREA_SOURCES})
  target_include_directories(orxio_${name} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/lib)
  target_compile_definitions(orxio_${name} PRIVATE ORXIO_BUILDING_LIBRARY)
  set_target_properties(orxio_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  set_property(GLOBAL APPEND PROPERTY ORXIO_AREAS ${name})
  set_property(GLOBAL PROPERTY ORXIO_AREA_${name}_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY ORXIO_AREA_${name}_USES ${AREA_USES})
  set_property(GLOBAL PROPERTY ORXIO_AREA_${name}_EXPORTS ${AREA_EXPORTS})
  set_property(GLOBAL PROPERTY ORXIO_AREA_${name}_FACES ${AREA_FACES})
endfunction()

function(orxio_client target)
  cmake_parse_arguments(CLIENT "" "" "USES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ORXIO_CLIENTS ${target})
  set_property(GLOBAL PROPERTY ORXIO_CLIENT_${target}_USES ${CLIENT_USES})
  get_target_property(dir ${target} SOURCE_DIR)
  set_property(GLOBAL PROPERTY ORXIO_CLIENT_${target}_DIR ${dir})
endfunction()

# Writes what the areas and clients declared into a script that the check
# reads, and makes every area and client wait for the check.
function(orxio_check_layers)
  get_property(areas GLOBAL PROPERTY ORXIO_AREAS)
  get_property(clients GLOBAL PROPERTY ORXIO_CLIENTS)
  set(manifest "set(AREAS ${areas})\nset(CLIENTS ${clients})\nset(LIB_DIR ${PROJECT_SOURCE_DIR}/lib)\n")
  string(APPEND manifest "set(PUBLIC_DIR ${PROJECT_SOURCE_DIR}/include)\n")
  set(inputs "")
  foreach(area ${areas})
    foreach(item DIR USES EXPORTS FACES)
      get_property(value GLOBAL PROPERTY ORXIO_AREA_${area}_${item})
      string(APPEND manifest "set(AREA_${area}_${item} ${value})\n")
    endforeach()
    get_property(dir GLOBAL PROPERTY ORXIO_AREA_${area}_DIR)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.cpp)
    # An area's subfolders that are areas of their own are checked as those.
    set(own "")
    foreach(file ${files})
      set(owner ${area})
      foreach(other ${areas})
        get_property(other_dir GLOBAL PROPERTY ORXIO_AREA_${other}_DIR)
        string(LENGTH "${other_dir}" other_length)
        get_property(owner_dir GLOBAL PROPERTY ORXIO_AREA_${owner}_DIR)
        string(LENGTH "${owner_dir}" owner_length)
        string(FIND "${file}" "${other_dir}/" at)
        if(at EQUAL 0 AND other_length GREATER owner_length)
          set(owner ${other})
        endif()
      endforeach()
      if(owner STREQUAL area)
        list(APPEND own ${file})
      endif()
    endforeach()
    string(APPEND manifest "set(AREA_${area}_FILES ${own})\n")
    list(APPEND inputs ${own})
  endforeach()
  foreach(client ${clients})
    get_property(uses GLOBAL PROPERTY ORXIO_CLIENT_${client}_USES)
    get_property(dir GLOBAL PROPERTY ORXIO_CLIENT_${client}_DIR)
    get_target_property(sources ${client} SOURCES)
    set(files "")
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${dir}/${source})
      endif()
      list(APPEND files ${source})
    endforeach()
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    list(APPEND files ${headers})
    list(REMOVE_DUPLICATES files)
    string(APPEND manifest "set(CLIENT_${client}_DIR ${dir})\nset(CLIENT_${client}_USES ${uses})\n")
    string(APPEND manifest "set(CLIENT_${client}_FILES ${files})\n")
    list(APPEND inputs ${files})
  endforeach()
  set(manifest_file ${CMAKE_BINARY_DIR}/layers/manifest.cmake)
  file(WRITE ${manifest_file} "${manifest}")
  set(stamp ${CMAKE_BINARY_DIR}/layers/checked.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${inputs} ${manifest_file} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the includes against the layers"
    VERBATIM)
  add_custom_target(orxio_layers DEPENDS ${stamp})
  foreach(area ${areas})
    add_dependencies(orxio_${area} orxio_layers)
  endforeach()
  foreach(client ${clients})
    add_dependencies(${client} orxio_layers)
  endforeach()
endfunction()
