# Fails when the program PROGRAM loads a shared library whose name begins with LIBRARY
# (libssh when not given), directly or through the libraries it links: the libraries it
# stands for must do without it.
#   cmake -DPROGRAM=<file> [-DLIBRARY=<name prefix>] -P check_not_linked.cmake
if(NOT LIBRARY)
  set(LIBRARY libssh)
endif()
# The loader's own list: in the test build our libraries are shared, and a library the
# program needs only through one of them is not named in the program's own dynamic section.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE loaded RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd could not read ${PROGRAM}")
endif()
if(NOT loaded MATCHES "=>")
  message(FATAL_ERROR "${PROGRAM} loads no shared libraries: nothing was checked")
endif()
if(loaded MATCHES "(^|[\t\n ])(${LIBRARY}[^\t\n ]*) =>")
  message(FATAL_ERROR "${PROGRAM} loads ${CMAKE_MATCH_2}")
endif()
