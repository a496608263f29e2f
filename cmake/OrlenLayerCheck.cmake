# The layer check runs as part of every build: scripts/layer-check reads
# docs/architecture.md and every source and header of src/ and kits/, and no
# module library, shared library or program of the product is compiled before
# it passes, so an upward include (or an accessor, a mutable static, a test
# seam the document does not list) fails `ninja` with the checker's own lines.
# It writes a stamp when it passes and runs again only when the script, the
# document, a source or a folder's CMakeLists.txt changed (a file added or
# removed re-globs at the next build); what it learnt of each file is kept in
# the build folder, so a run reads again only the files that changed.
#
# orlen_module makes each library depend on the check; the programs and shared
# libraries made in src/ and kits/ are given the same dependency once every
# folder is read (a deferred call at the end of the top folder's CMakeLists.txt).

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ORLEN_LAYER_CHECK_STAMP ${CMAKE_BINARY_DIR}/layer-check.stamp)
file(GLOB_RECURSE orlen_layer_checked CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.hpp ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.c
  ${CMAKE_SOURCE_DIR}/src/CMakeLists.txt
  ${CMAKE_SOURCE_DIR}/kits/*.cpp ${CMAKE_SOURCE_DIR}/kits/*.hpp ${CMAKE_SOURCE_DIR}/kits/*.h ${CMAKE_SOURCE_DIR}/kits/*.c
  ${CMAKE_SOURCE_DIR}/kits/CMakeLists.txt)
add_custom_command(OUTPUT ${ORLEN_LAYER_CHECK_STAMP}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/layer-check --cache ${CMAKE_BINARY_DIR}/layer-check.cache
    ${CMAKE_SOURCE_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${ORLEN_LAYER_CHECK_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/layer-check ${CMAKE_SOURCE_DIR}/docs/architecture.md ${orlen_layer_checked}
  COMMENT "Checking the module layers (scripts/layer-check)"
  VERBATIM)
add_custom_target(orlen_layer_check DEPENDS ${ORLEN_LAYER_CHECK_STAMP})

function(orlen_layer_check_programs)
  get_property(children DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${child})
    if(NOT folder MATCHES "^(src|kits)(/|$)")
      continue()
    endif()
    orlen_targets_below(${child} targets)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        add_dependencies(${target} orlen_layer_check)
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orlen_layer_check_programs)
