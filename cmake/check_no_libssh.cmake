# Fails when the program PROGRAM was linked against libssh: the libraries it stands for
# must reach their peers without it.
#   cmake -DPROGRAM=<file> -P check_no_libssh.cmake
execute_process(COMMAND readelf --dynamic ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${PROGRAM}")
endif()
if(NOT dynamic MATCHES "NEEDED")
  message(FATAL_ERROR "${PROGRAM} lists no shared libraries: nothing was checked")
endif()
if(dynamic MATCHES "\\[(libssh[^]]*)\\]")
  message(FATAL_ERROR "${PROGRAM} needs ${CMAKE_MATCH_1}")
endif()
