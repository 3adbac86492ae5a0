# The end of a session, the connection tester and the error types of the SFTP
# side (exec.cpp, os_detect.cpp and output_capture.cpp are listed with the library).
target_sources(korvane_ssh PRIVATE
  exec_error.cpp
  utf8_lossy.cpp
  ending.cpp
  tester.cpp
  sftp/errors.cpp
  sftp/transfer_target.cpp)

korvane_test(NAME ssh_remote_unit_test
  SOURCES exec_test.cpp tester_test.cpp sftp/errors_test.cpp
          sftp/transfer_target_test.cpp
  LIBS korvane_ssh
  LABELS unit)

korvane_test(NAME ssh_remote_peer_test
  SOURCES exec_peer_test.cpp tester_peer_test.cpp
  LIBS korvane_ssh
  LABELS peer)
