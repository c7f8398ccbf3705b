#!/usr/bin/env python3
"""Cases for check_layers.py: each spelling of an upward include is caught."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# (including file, include line, flagged)
CASES = [
    ("data/a.cpp", '#include "shell/x.h"', True),
    ("data/a.cpp", "#include <shell/x.h>", True),
    ("data/a.cpp", '#include "../shell/x.h"', True),
    ("data/a.cpp", '#include "./../shell/x.h"', True),
    ("data/a.cpp", '#include "core/../shell/x.h"', True),
    ("data/a.cpp", '#include "shell/x.hpp"', True),
    ("render/fonts/f.cpp", '#include "../../objects/x.h"', True),
    ("data/a.h", '  #  include "script/x.h"', True),
    ("shell/a.cpp", '#include "core/x.h"', False),
    ("data/a.cpp", '#include "data/../core/x.h"', False),
    ("data/a.cpp", '#include "x.h"', False),
    ("data/a.cpp", "#include <SDL/SDL.h>", False),
    ("data/a.cpp", '// #include "shell/x.h"', False),
]


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for source, line, flagged in CASES:
            with self.subTest(source=source, line=line), tempfile.TemporaryDirectory() as root:
                path = os.path.join(root, source)
                os.makedirs(os.path.dirname(path))
                with open(path, "w") as f:
                    f.write(line + "\n")
                self.assertEqual(bool(check_layers.check(root)), flagged)

    def test_the_tree_itself_passes(self):
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
        self.assertEqual(check_layers.check(root), [])


if __name__ == "__main__":
    unittest.main()
