#!/usr/bin/env python3
"""The folder graph check fails on a circle and on a host lookup below the host, and only then."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parent / "layer_graph.py"


def run(files):
    """Runs the check over a source tree of Files (path: text); returns (status, output)."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        done = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class LayerGraphTest(unittest.TestCase):
    def test_cases(self):
        base = {
            "foundation/Log.h": "#pragma once\n",
            "content/Item.h": '#include "foundation/Log.h"\n',
            "engine/Scene.cpp": '#include "content/Item.h"\n#include "engine/api/Api.h"\n',
            "engine/api/Api.h": '#include "foundation/Log.h"\n',
            "app/Host.cpp": '#include "engine/Scene.h"\n#include "content/Item.h"\n',
        }
        cases = [
            ("downward only", {}, 0, "engine -> content: 1"),
            ("a sub-folder library is a folder of its own", {}, 0, "engine -> engine/api: 1"),
            ("two folders in a circle", {"content/Back.cpp": '#include "engine/Scene.h"\n'}, 1,
             "circle between folders: content -> engine -> content"),
            ("a longer circle", {"foundation/Up.cpp": '#include "app/Host.h"\n'}, 1, "circle between folders"),
            ("a host lookup in feeds", {"feeds/Feed.cpp": "void f() { gsHost()->Config(); }\n"}, 1,
             "feeds/Feed.cpp: 1"),
            ("a host lookup in a comment only", {"content/Note.cpp": "// no gsHost() here\n"}, 0, ": 0"),
            ("the host may look itself up", {"app/Use.cpp": "void f() { gsHost(); }\n"}, 0, ": 0"),
        ]
        for name, extra, status, text in cases:
            with self.subTest(name):
                code, output = run({**base, **extra})
                self.assertEqual(code, status, output)
                self.assertIn(text, output)

    def test_only_project_folders_count(self):
        code, output = run({
            "content/Item.h": '#include "engine"\n#include <engine/Scene.h>\n#include "qt/QList.h"\n',
            "engine/Scene.h": '#include "content/Item.h"\n',
        })
        self.assertEqual(code, 0, output)
        self.assertNotIn("content -> ", output)


if __name__ == "__main__":
    unittest.main()
