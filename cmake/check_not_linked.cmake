# Fails when the program PROGRAM was linked against a shared library whose name begins
# with LIBRARY (libssh when not given): the libraries it stands for must do without it.
#   cmake -DPROGRAM=<file> [-DLIBRARY=<name prefix>] -P check_not_linked.cmake
if(NOT LIBRARY)
  set(LIBRARY libssh)
endif()
execute_process(COMMAND readelf --dynamic ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${PROGRAM}")
endif()
if(NOT dynamic MATCHES "NEEDED")
  message(FATAL_ERROR "${PROGRAM} lists no shared libraries: nothing was checked")
endif()
if(dynamic MATCHES "\\[(${LIBRARY}[^]]*)\\]")
  message(FATAL_ERROR "${PROGRAM} needs ${CMAKE_MATCH_1}")
endif()
