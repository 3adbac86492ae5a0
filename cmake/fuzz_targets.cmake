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
korvane_fuzz(NAME codec_fuzz SOURCES src/cli/fuzz/codec_fuzz.cpp LIBS korvane_cli_protocol
  SEEDS src/cli/fuzz/codec_seeds MAX_LEN 16384)
korvane_fuzz(NAME session_file_fuzz SOURCES src/app/startup/fuzz/session_file_fuzz.cpp LIBS korvane_app_startup
  SEEDS src/app/startup/fuzz/seeds MAX_LEN 16384)
# Harnesses over the parsers added since: ZMODEM frames are built from a script with valid
# CRCs, and PuTTY files get the MAC their fields call for, so runs reach what lies behind.
korvane_fuzz(NAME zmodem_receiver_fuzz SOURCES src/terminal/zmodem/fuzz/receiver_fuzz.cpp LIBS korvane_terminal_core
  SEEDS src/terminal/zmodem/fuzz/seeds/receiver MAX_LEN 65536)
korvane_fuzz(NAME zmodem_driver_fuzz SOURCES src/terminal/zmodem/fuzz/driver_fuzz.cpp LIBS korvane_terminal_core
  SEEDS src/terminal/zmodem/fuzz/seeds/driver MAX_LEN 65536)
korvane_fuzz(NAME shell_osc_fuzz SOURCES src/terminal/fuzz/shell_osc_fuzz.cpp LIBS korvane_terminal_core
  SEEDS src/terminal/fuzz/regressions src/terminal/fuzz/seeds MAX_LEN 16384)
korvane_fuzz(NAME telnet_fuzz SOURCES src/telnet/fuzz/telnet_fuzz.cpp LIBS korvane_telnet
  SEEDS src/telnet/fuzz/regressions src/telnet/fuzz/seeds MAX_LEN 16384)
korvane_fuzz(NAME links_fuzz SOURCES src/host/fuzz/links_fuzz.cpp LIBS korvane_host_links korvane_app_startup
  SEEDS src/host/fuzz/regressions src/host/fuzz/seeds MAX_LEN 1024)
korvane_fuzz(NAME putty_key_fuzz SOURCES keys/fuzz/putty_fuzz.cpp LIBS korvane_keys
  SEEDS keys/fuzz/putty_regressions keys/fuzz/putty_seeds MAX_LEN 16384)
korvane_fuzz(NAME sftp_client_fuzz SOURCES ssh/sftp/fuzz/sftp_client_fuzz.cpp LIBS korvane_ssh
  SEEDS ssh/sftp/fuzz/client_seeds MAX_LEN 65536)
korvane_fuzz(NAME resume_record_fuzz SOURCES ssh/sftp/fuzz/journal_fuzz.cpp LIBS korvane_ssh
  SEEDS ssh/sftp/fuzz/journal_seeds MAX_LEN 16384)
# The download planner over a socket pair to a scripted server (the tests' client starter).
korvane_fuzz(NAME download_plan_fuzz SOURCES ssh/sftp/fuzz/download_plan_fuzz.cpp ssh/sftp/testing/peers.cpp LIBS korvane_ssh
  SEEDS ssh/sftp/fuzz/plan_regressions ssh/sftp/fuzz/plan_seeds MAX_LEN 65536)
# The host import's readers over any bytes: every candidate must keep the readers' promises.
korvane_fuzz(NAME ssh_config_import_fuzz SOURCES src/host/import/fuzz/ssh_config_import_fuzz.cpp LIBS korvane_host_import
  SEEDS src/host/import/fuzz/seeds/ssh_config MAX_LEN 16384)
korvane_fuzz(NAME known_hosts_import_fuzz SOURCES src/host/import/fuzz/known_hosts_import_fuzz.cpp LIBS korvane_host_import
  SEEDS src/host/import/fuzz/seeds/known_hosts MAX_LEN 16384)
korvane_fuzz(NAME tabby_import_fuzz SOURCES src/host/import/fuzz/tabby_import_fuzz.cpp LIBS korvane_host_import
  SEEDS src/host/import/fuzz/regressions/tabby src/host/import/fuzz/seeds/tabby MAX_LEN 16384)
korvane_fuzz(NAME session_import_fuzz SOURCES src/host/import/fuzz/session_import_fuzz.cpp LIBS korvane_host_import
  SEEDS src/host/import/fuzz/seeds/session MAX_LEN 16384)
korvane_fuzz(NAME mobaxterm_import_fuzz SOURCES src/host/import/fuzz/mobaxterm_import_fuzz.cpp LIBS korvane_host_import
  SEEDS src/host/import/fuzz/seeds/mobaxterm MAX_LEN 16384)
# The tool panels' readers of what a host answers: output as the transport gives it.
korvane_fuzz(NAME processes_fuzz SOURCES src/processes/fuzz/processes_fuzz.cpp LIBS korvane_processes_model
  SEEDS src/processes/fuzz/seeds MAX_LEN 65536)
korvane_fuzz(NAME monitor_fuzz SOURCES src/monitor/fuzz/monitor_fuzz.cpp LIBS korvane_monitor_probe
  SEEDS src/monitor/fuzz/seeds MAX_LEN 65536)
korvane_fuzz(NAME services_fuzz SOURCES src/services/fuzz/services_fuzz.cpp LIBS korvane_services_model
  SEEDS src/services/fuzz/seeds MAX_LEN 65536)
korvane_fuzz(NAME netstat_fuzz SOURCES src/netstat/fuzz/netstat_fuzz.cpp LIBS korvane_netstat_model
  SEEDS src/netstat/fuzz/seeds MAX_LEN 65536)
korvane_fuzz(NAME gpu_fuzz SOURCES src/gpu/fuzz/gpu_fuzz.cpp LIBS korvane_gpu_model
  SEEDS src/gpu/fuzz/seeds MAX_LEN 65536)
korvane_fuzz(NAME history_fuzz SOURCES src/history/fuzz/history_fuzz.cpp LIBS korvane_history_model
  SEEDS src/history/fuzz/seeds MAX_LEN 65536)
korvane_fuzz(NAME tmux_fuzz SOURCES src/tmux/fuzz/tmux_fuzz.cpp LIBS korvane_tmux_model
  SEEDS src/tmux/fuzz/seeds MAX_LEN 16384)
korvane_fuzz(NAME docker_fuzz SOURCES src/docker/fuzz/docker_fuzz.cpp LIBS korvane_docker_model
  SEEDS src/docker/fuzz/seeds MAX_LEN 65536)
korvane_fuzz(NAME kubernetes_list_fuzz SOURCES src/kubernetes/fuzz/kubernetes_list_fuzz.cpp
  LIBS korvane_kubernetes_model z SEEDS src/kubernetes/fuzz/seeds/list MAX_LEN 65536)
korvane_fuzz(NAME kubernetes_object_fuzz SOURCES src/kubernetes/fuzz/kubernetes_object_fuzz.cpp
  LIBS korvane_kubernetes_model SEEDS src/kubernetes/fuzz/seeds/object MAX_LEN 65536)
korvane_fuzz(NAME kubernetes_metrics_fuzz SOURCES src/kubernetes/fuzz/kubernetes_metrics_fuzz.cpp
  LIBS korvane_kubernetes_model SEEDS src/kubernetes/fuzz/seeds/metrics MAX_LEN 16384)
korvane_fuzz(NAME kubernetes_contexts_fuzz SOURCES src/kubernetes/fuzz/kubernetes_contexts_fuzz.cpp
  LIBS korvane_kubernetes_model SEEDS src/kubernetes/fuzz/seeds/contexts MAX_LEN 16384)
korvane_fuzz(NAME kubernetes_yaml_fuzz SOURCES src/kubernetes/fuzz/kubernetes_yaml_fuzz.cpp
  LIBS korvane_kubernetes_model SEEDS src/kubernetes/fuzz/seeds/yaml MAX_LEN 65536)
korvane_fuzz(NAME kubernetes_logs_fuzz SOURCES src/kubernetes/fuzz/kubernetes_logs_fuzz.cpp
  LIBS korvane_kubernetes_model SEEDS src/kubernetes/fuzz/seeds/logs MAX_LEN 65536)
korvane_fuzz(NAME socks_fuzz SOURCES src/forward/fuzz/socks_fuzz.cpp LIBS korvane_forward
  SEEDS src/forward/fuzz/seeds MAX_LEN 1024)
korvane_fuzz(NAME follow_probe_fuzz SOURCES src/explorer/fuzz/follow_probe_fuzz.cpp LIBS korvane_folder_follow
  SEEDS src/explorer/fuzz/seeds MAX_LEN 16384)
# The sync's readers: JSON files and their records, and the sealed and packed binary forms.
korvane_fuzz(NAME sync_json_fuzz SOURCES sync/fuzz/sync_json_fuzz.cpp LIBS korvane_sync
  SEEDS sync/fuzz/seeds/json MAX_LEN 16384)
korvane_fuzz(NAME sync_binary_fuzz SOURCES sync/fuzz/sync_binary_fuzz.cpp LIBS korvane_sync
  SEEDS sync/fuzz/seeds/binary MAX_LEN 16384)
# What the remote stores read from a server: listings, error documents and pages.
korvane_fuzz(NAME sync_remote_fuzz SOURCES sync/fuzz/sync_remote_fuzz.cpp LIBS korvane_sync
  SEEDS sync/fuzz/seeds/remote MAX_LEN 16384)
# The http and https addresses a user types or a setup code carries.
korvane_fuzz(NAME sync_url_fuzz SOURCES sync/fuzz/sync_url_fuzz.cpp LIBS korvane_sync
  SEEDS sync/fuzz/seeds/url MAX_LEN 4096)
# A Chat Completions event's reader beside the document parser read by the same rules.
korvane_fuzz(NAME chat_chunk_fuzz SOURCES src/assistant/fuzz/chat_chunk_fuzz.cpp LIBS korvane_assistant
  SEEDS src/assistant/fuzz/seeds MAX_LEN 4096)
# The risk check of a command a model wants to run: every text gets an answer, and nothing
# at the end of a harmless line hides a command that follows it.
korvane_fuzz(NAME risk_fuzz SOURCES src/assistant/fuzz/risk/risk_fuzz.cpp LIBS korvane_assistant_judge
  SEEDS src/assistant/fuzz/risk/seeds MAX_LEN 65536)
