#!/usr/bin/env python3
"""The layering check run over small planted trees: each breach is found, a clean tree passes."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name("check_layers.py")


def run(files: dict[str, str], qt_free: list[str] = (), graph: str = "", owned: str = "",
        programs: str = "") -> tuple[int, str]:
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        args = [sys.executable, str(CHECK), str(root)]
        if qt_free:
            listing = root / "qt_free.txt"
            listing.write_text("".join(f"{root / name}\n" for name in qt_free))
            args += ["--qt-free", str(listing)]
        if graph:
            (root / "graph.txt").write_text(graph)
            args += ["--targets", str(root / "graph.txt")]
        if owned:
            # Paths relative to the planted root, as CMake writes them absolute.
            (root / "owned.txt").write_text(owned.replace("@", str(root) + "/"))
            args += ["--sources", str(root / "owned.txt")]
        if programs:
            (root / "programs.txt").write_text(programs.replace("@", str(root) + "/"))
            args += ["--programs", str(root / "programs.txt")]
        done = subprocess.run(args, capture_output=True, text=True)
        return done.returncode, done.stdout


CLEAN = {
    "base/text.h": "#include <string>\n",
    "vt/grid.h": '#include "base/text.h"\n#include "vt/cell.h"\n',
    "ssh/session.h": '#include "net/route.h"\n',
    "ssh/testing/session_peer.h": '#include "ssh/session.h"\n#include "testsupport/ports.h"\n',
    "ssh/session_test.cpp": '#include "ssh/session.h"\n#include "testsupport/ports.h"\n',
    "src/workspace/view.cpp": "#include <QWidget>\n#include \"ssh/session.h\"\n",
    "src/terminal/engine.cpp": '#include "vt/grid.h"\n',
    "src/shared/button.h": '#include "i18n/i18n.h"\n',
    "src/i18n/i18n.h": "",
    "src/app/actions/action.h": '#include "shared/button.h"\n',
    "src/tool_panel/read_loop.h": '#include "terminal/engine.h"\n',
    "src/processes/panel.cpp": '#include "tool_panel/read_loop.h"\n#include "app/actions/action.h"\n',
    "src/workspace/shell/workspace.cpp": '#include "processes/panel.h"\n#include "workspace/tabs/terminal_tabs.h"\n',
    "src/workspace/tabs/terminal_tabs.h": '#include "workspace/services/transport_providers.h"\n',
    "src/workspace/handlers/view_handlers.cpp": '#include "workspace/shell/workspace.h"\n',
    "src/workspace/assembly/program_wiring.cpp": '#include "workspace/handlers/action_routes.h"\n'
    '#include "workspace/cli/cli_server_binding.h"\n#include "workspace/bindings/sync_binding.h"\n',
    # A test builds the whole window.
    "src/workspace/chrome/status_bar_test.cpp": '#include "workspace/shell/testing/test_workspace.h"\n',
}
GRAPH = "korvane_a: korvane_b;korvane_c\nkorvane_b: korvane_c\nkorvane_c:\n"


class Layers(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(run(CLEAN, ["src/terminal/engine.cpp"], GRAPH), (0, ""))

    def test_breaches(self):
        cases = [
            ("a Qt header in vt", {"vt/grid.cpp": "#include <QString>\n"}, [], "vt/grid.cpp:1: a Qt-free library"),
            ("a Qt module header in base", {"base/x.h": "#include <QtCore/qobject.h>\n"}, [], "base/x.h:1"),
            ("the application from a library", {"ssh/x.cpp": '#include "workspace/view.h"\n'}, [],
             'a library includes the application\'s "workspace/view.h"'),
            ("a lower folder includes a higher one", {"vt/x.cpp": '\n#include "ssh/session.h"\n'}, [],
             'vt/x.cpp:2: vt/ includes "ssh/session.h" from a higher layer'),
            ("net includes the SSH library above it", {"net/route.cpp": '#include "ssh/route/route.h"\n'}, [],
             'net/route.cpp:1: net/ includes "ssh/route/route.h" from a higher layer'),
            ("libssh below the SSH library", {"net/route.cpp": "#include <libssh/libssh.h>\n"}, [],
             "net/ includes libssh's <libssh/libssh.h>"),
            ("a prefix in both rooms", {"src/ssh/transport.h": ""}, [], '"ssh/" names both'),
            ("Qt in a module without it", {"src/terminal/engine.cpp": "#include <QTimer>\n"},
             ["src/terminal/engine.cpp"], "a module without Qt includes <QTimer>"),
            ("the kit includes the actions above it", {"src/shared/tabs.cpp": '#include "app/actions/action.h"\n'}, [],
             'src/shared/tabs.cpp:1: the kit floor includes "app/actions/action.h" from the actions floor above it'),
            ("the terminal includes a transport",
             {"src/terminal/view.h": '#include "ssh_terminal/worker.h"\n', "src/ssh_terminal/worker.h": ""}, [],
             'the terminal floor includes "ssh_terminal/worker.h" from the transports floor above it'),
            ("a feature includes the window",
             {"src/snippets/panel.h": '#include "workspace/chrome/tool_sidebar.h"\n', "src/workspace/chrome/tool_sidebar.h": ""},
             [], 'the features floor includes "workspace/chrome/tool_sidebar.h" from the workspace floor above it'),
            ("a new folder stands with the features",
             {"src/projects/panel.cpp": '#include "settings_panel/page.h"\n', "src/settings_panel/page.h": ""}, [],
             'the features floor includes "settings_panel/page.h" from the settings panel floor above it'),
            ("a test's helper among product files", {"src/explorer/loopback.h": '#include "testsupport/sshd.h"\n'}, [],
             'src/explorer/loopback.h:1: a test\'s helper outside testing/ includes "testsupport/sshd.h"'),
            ("gtest in a product header", {"hosts/data/rows.h": "#include <gtest/gtest.h>\n"}, [],
             'hosts/data/rows.h:1: a test\'s helper outside testing/ includes "gtest/gtest.h"'),
            ("a product header reaches a testing/ one",
             {"src/sftp/pump.h": '#include "sftp/testing/peer.h"\n', "src/sftp/testing/peer.h": ""}, [],
             'src/sftp/pump.h:1: a test\'s helper outside testing/ includes "sftp/testing/peer.h"'),
            ("a room of workspace/ includes a higher one",
             {"src/workspace/tabs/editor_tabs.cpp": '#include "workspace/chrome/status_bar.h"\n'}, [],
             'src/workspace/tabs/editor_tabs.cpp:1: the tabs room includes "workspace/chrome/status_bar.h" '
             "from the chrome floor above it"),
            ("a room below includes the window",
             {"src/workspace/services/usage.cpp": '#include "workspace/shell/workspace.h"\n'}, [],
             'the services room includes "workspace/shell/workspace.h" from the shell floor above it'),
            ("the shell includes the handlers",
             {"src/workspace/shell/workspace_restore.cpp": '#include "workspace/handlers/saved_terminal_handlers.h"\n'},
             [], 'the shell room includes "workspace/handlers/saved_terminal_handlers.h" from the handlers floor'),
            ("a binding includes the companion",
             {"src/workspace/bindings/sync_binding.cpp": '#include "workspace/cli/cli_changes.h"\n'}, [],
             'the bindings room includes "workspace/cli/cli_changes.h" from the companion floor above it'),
            ("the companion includes the handlers",
             {"src/workspace/cli/cli_server_binding.cpp": '#include "workspace/handlers/cli_handlers.h"\n'}, [],
             'the cli room includes "workspace/handlers/cli_handlers.h" from the handlers floor above it'),
            ("a handler includes the assembly",
             {"src/workspace/handlers/tools.cpp": '#include "workspace/assembly/program_wiring.h"\n'}, [],
             'the handlers room includes "workspace/assembly/program_wiring.h" from the assembly floor above it'),
            ("a room the order does not name", {"src/workspace/extras/panel.cpp": ""}, [],
             "src/workspace/extras/ is a room that the order of workspace/ does not name"),
        ]
        for name, planted, qt_free, expected in cases:
            with self.subTest(name):
                code, out = run({**CLEAN, **planted}, qt_free)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_target_cycles(self):
        cases = [
            ("two targets", "korvane_a: korvane_b\nkorvane_b: korvane_a\n", "korvane_a -> korvane_b -> korvane_a"),
            ("through a third", GRAPH + "korvane_c: korvane_a\n", "korvane_a -> korvane_b -> korvane_c -> korvane_a"),
        ]
        for name, graph, expected in cases:
            with self.subTest(name):
                code, out = run(CLEAN, graph=graph)
                self.assertEqual(code, 1, out)
                self.assertIn("the targets link in a cycle: " + expected, out)

    def test_folders_in_a_cycle(self):
        planted = {
            "src/update/fetch.cpp": '#include "promotion/agent.h"\n',
            "src/promotion/agent.h": '#include <string>\n',
            "src/promotion/feed_test.cpp": '#include "update/build.h"\n',
            "src/update/build.h": "",
        }
        code, out = run({**CLEAN, **planted})
        self.assertEqual(code, 1, out)
        self.assertIn("the folders include each other: promotion -> update -> promotion "
                      "(src/promotion/feed_test.cpp:1, src/update/fetch.cpp:1)", out)

    def test_a_header_of_a_library_not_linked(self):
        planted = {"src/terminal/engine.h": '#include "settings/rules.h"\n', "src/settings/rules.h": ""}
        owned = "korvane_a: @src/terminal/engine.h\nkorvane_b:\nkorvane_c: @src/settings/rules.h\nkorvane_d: @src/settings/rules.h\n"
        self.assertEqual(run({**CLEAN, **planted}, graph=GRAPH, owned=owned)[0], 0)
        code, out = run({**CLEAN, **planted}, graph="korvane_a: korvane_b\nkorvane_b:\nkorvane_c:\nkorvane_d:\n",
                        owned=owned)
        self.assertEqual(code, 1, out)
        self.assertIn('src/terminal/engine.h:1: korvane_a includes "settings/rules.h" of korvane_c or korvane_d, '
                      "which it does not link", out)

    def test_a_header_no_library_lists(self):
        # Neither header is listed: each belongs to the library with files in its folder.
        planted = {
            "hosts/model/records.h": "",
            "hosts/model/records.cpp": '#include "hosts/model/records.h"\n',
            "hosts/target/connection_target.cpp": '#include "hosts/target/serial_target.h"\n',
            "hosts/target/serial_target.h": '#include "hosts/model/records.h"\n',
            "src/serial/port.cpp": '#include "serial/transport.h"\n',
            "src/serial/transport.h": '#include "hosts/target/serial_target.h"\n',
            # A test's helper: its program links what it reaches.
            "src/serial/testing/pty_pair.h": '#include "testsupport/process.h"\n#include "hosts/target/serial_target.h"\n',
        }
        owned = ("korvane_hosts_model: @hosts/model/records.cpp\nkorvane_hosts: @hosts/target/connection_target.cpp\n"
                 "korvane_serial: @src/serial/port.cpp\n")
        graph = "korvane_hosts_model:\nkorvane_hosts: korvane_hosts_model\nkorvane_serial: {}\n"
        self.assertEqual(run({**CLEAN, **planted}, graph=graph.format("korvane_hosts"), owned=owned), (0, ""))
        code, out = run({**CLEAN, **planted}, graph=graph.format("korvane_hosts_model"), owned=owned)
        self.assertEqual(code, 1, out)
        self.assertIn('src/serial/transport.h:1: korvane_serial includes "hosts/target/serial_target.h" of korvane_hosts, '
                      "which it does not link", out)
        self.assertNotIn("pty_pair.h", out)
        self.assertEqual(out.count("which it does not link"), 1, out)

    def test_the_kit_links_only_what_stands_as_low(self):
        planted = {"src/shared/host_mark.cpp": "", "src/ui/dispatcher.cpp": "", "hosts/model/records.cpp": "",
                   "hosts/data/store.cpp": ""}
        owned = ("korvane_shared: @src/shared/host_mark.cpp\nkorvane_ui: @src/ui/dispatcher.cpp\n"
                 "korvane_hosts_model: @hosts/model/records.cpp\nkorvane_hosts: @hosts/data/store.cpp\n")
        graph = ("korvane_shared: korvane_ui;{}\nkorvane_ui: korvane_base\nkorvane_base:\n"
                 "korvane_hosts_model:\nkorvane_hosts: korvane_hosts_model;korvane_sync\nkorvane_sync: korvane_base\n")
        self.assertEqual(run({**CLEAN, **planted}, graph=graph.format("korvane_hosts_model"), owned=owned), (0, ""))
        code, out = run({**CLEAN, **planted}, graph=graph.format("korvane_hosts"), owned=owned)
        self.assertEqual(code, 1, out)
        self.assertIn("korvane_shared: the kit links korvane_hosts, which stands above the kit's floor", out)
        self.assertIn("korvane_shared: the kit links korvane_sync, which stands above the kit's floor", out)
        self.assertNotIn("korvane_ui:", out)

    def test_a_unit_only_the_tests_build(self):
        planted = {
            "ssh/sftp/client.cpp": "",
            "ssh/sftp/scripted_server.cpp": "",
            "ssh/sftp/testing/scripted_peer.cpp": "",
            "ssh/sftp/transfer_test.cpp": "",
            "src/i18n/key_scan.cpp": "",
            "vt/tools/width_table_gen.cpp": "",
            "testsupport/sshd.cpp": "",
            "src/telnet/link.cpp": "",
        }
        programs = ("product korvane_ssh: @ssh/sftp/client.cpp\n"
                    "test ssh_tests: @ssh/sftp/transfer_test.cpp;@ssh/sftp/client.cpp;@ssh/sftp/testing/scripted_peer.cpp\n"
                    "test sftp_scripted_server: @ssh/sftp/scripted_server.cpp\n"
                    "test i18n_tests: @src/i18n/key_scan.cpp\n"
                    "product width_table_gen: @vt/tools/width_table_gen.cpp\n"
                    "test korvane_testsupport: @testsupport/sshd.cpp\n"
                    "product korvane_telnet: @src/telnet/link.cpp\ntest telnet_tests: @src/telnet/link.cpp\n")
        code, out = run({**CLEAN, **planted}, programs=programs)
        self.assertEqual(code, 1, out)
        self.assertEqual(out.splitlines(), [
            "src/i18n/key_scan.cpp: only the tests build it, so it belongs in a testing/ folder",
            "ssh/sftp/scripted_server.cpp: only the tests build it, so it belongs in a testing/ folder",
        ])

    def test_a_product_library_lists_a_test_file(self):
        planted = {
            "src/assistant/session.cpp": "",
            "src/assistant/testing/scripted_provider.h": "",
            "src/kubernetes/fuzz/list_fuzz.cpp": "",
            "keys/testing/key_inputs.cpp": "",
            "testsupport/sshd.cpp": "",
            "src/qt_test_main/qt_test_main.cpp": "",
            "src/shared/testing/drawn_text.cpp": "",
        }
        # The libraries built for tests only may list them.
        for_tests = ("korvane_keys_testing: @keys/testing/key_inputs.cpp\n"
                     "korvane_testsupport: @testsupport/sshd.cpp\n"
                     "korvane_qt_test_main: @src/qt_test_main/qt_test_main.cpp;@src/shared/testing/drawn_text.cpp\n")
        self.assertEqual(run({**CLEAN, **planted}, owned=for_tests), (0, ""))
        cases = [
            ("a testing/ header", "korvane_assistant: @src/assistant/session.cpp;@src/assistant/testing/scripted_provider.h\n",
             "src/assistant/testing/scripted_provider.h: the product library korvane_assistant lists a test's file"),
            ("a fuzz target", "korvane_kubernetes_model: @src/kubernetes/fuzz/list_fuzz.cpp\n",
             "src/kubernetes/fuzz/list_fuzz.cpp: the product library korvane_kubernetes_model lists a test's file"),
        ]
        for name, owned, expected in cases:
            with self.subTest(name):
                code, out = run({**CLEAN, **planted}, owned=for_tests + owned)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)
                self.assertEqual(out.count("lists a test's file"), 1, out)


if __name__ == "__main__":
    unittest.main()
