# velmaro_test_paths(TARGET NAME VALUE [NAME VALUE ...])
# Paths a test program or the stand-in server needs (programs of this build, files of the source
# tree) are defined in a header of the target's own, testpaths.h, which only the files that use
# them include: a clone at another path then changes those few files alone, and the compiler
# cache serves the rest. Values may hold generator expressions such as $<TARGET_FILE:...>.
function(velmaro_test_paths target)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name value)
    set_property(TARGET ${target} APPEND PROPERTY VELMARO_TEST_PATHS "#define ${name} \"${value}\"")
  endwhile()
  get_target_property(dir ${target} VELMARO_TEST_PATHS_DIR)
  if(NOT dir)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths)
    file(GENERATE OUTPUT ${dir}/testpaths.h CONTENT
         "#pragma once\n$<TARGET_GENEX_EVAL:${target},$<JOIN:$<TARGET_PROPERTY:${target},VELMARO_TEST_PATHS>,\n>>\n")
    target_include_directories(${target} PRIVATE ${dir})
    set_property(TARGET ${target} PROPERTY VELMARO_TEST_PATHS_DIR ${dir})
  endif()
endfunction()
