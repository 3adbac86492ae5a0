#!/usr/bin/env python3
"""The layering check run over small planted trees: each breach is found, a clean tree passes."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name("check_layers.py")


def run(files: dict[str, str], qt_free: list[str] = ()) -> tuple[int, str]:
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
        done = subprocess.run(args, capture_output=True, text=True)
        return done.returncode, done.stdout


CLEAN = {
    "base/text.h": "#include <string>\n",
    "vt/grid.h": '#include "base/text.h"\n#include "vt/cell.h"\n',
    "ssh/session.h": '#include "net/route.h"\n#include "testsupport/ports.h"\n',
    "src/workspace/view.cpp": "#include <QWidget>\n#include \"ssh/session.h\"\n",
    "src/terminal/engine.cpp": '#include "vt/grid.h"\n',
}


class Layers(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(run(CLEAN, ["src/terminal/engine.cpp"]), (0, ""))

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
        ]
        for name, planted, qt_free, expected in cases:
            with self.subTest(name):
                code, out = run({**CLEAN, **planted}, qt_free)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main()
