# Every parser of outside input has a fuzz target beside it (<dir>/fuzz/); each is one thin
# call of the parser's public function. Built only when KORVANE_FUZZ is on.
korvane_fuzz(NAME vt_fuzz SOURCES vt/fuzz/vt_fuzz.cpp LIBS korvane_vt
  SEEDS vt/fuzz/regressions vt/testdata MAX_LEN 65536)
korvane_fuzz(NAME base64_fuzz SOURCES base/fuzz/base64_fuzz.cpp LIBS korvane_base
  SEEDS base/fuzz/seeds)
korvane_fuzz(NAME normalize_fuzz SOURCES keys/fuzz/normalize_fuzz.cpp LIBS korvane_keys
  SEEDS keys/fuzz/regressions keys/fuzz/seeds MAX_LEN 16384)
korvane_fuzz(NAME known_hosts_fuzz SOURCES ssh/connection/fuzz/known_hosts_fuzz.cpp LIBS korvane_ssh
  SEEDS ssh/connection/fuzz/seeds MAX_LEN 16384)
korvane_fuzz(NAME settings_fuzz SOURCES src/settings/fuzz/settings_fuzz.cpp LIBS korvane_settings
  SEEDS src/settings/fuzz/seeds MAX_LEN 65536)
korvane_fuzz(NAME frame_fuzz SOURCES src/cli/fuzz/frame_fuzz.cpp LIBS korvane_cli
  SEEDS src/cli/fuzz/seeds MAX_LEN 65536)
korvane_fuzz(NAME session_file_fuzz SOURCES src/app/startup/fuzz/session_file_fuzz.cpp LIBS korvane_app_startup
  SEEDS src/app/startup/fuzz/seeds MAX_LEN 16384)
