#!/usr/bin/env python3
"""Tests of check_layers.py on small trees with deliberate wrong includes."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_layers  # noqa: E402

ORDER = """\
# Architecture

```layers
[platform]
platform/core
platform/ui platform/net
platform/engine

[app: platform]
shell
menus
scenes

[tests: platform app]
tests
```
"""


class TreeTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        self.write('docs/architecture.md', ORDER)
        self.write('platform/core/object.h', '#pragma once\n')
        self.write('platform/ui/widgets.h', '#pragma once\n#include "platform/core/object.h"\n')
        self.write('platform/net/web.h', '#pragma once\n#include "platform/core/object.h"\n')
        self.write('platform/engine/engine.h', '#include "platform/ui/widgets.h"\n#include "platform/net/web.h"\n')
        self.write('shell/loader.h', '#include "platform/engine/engine.h"\n')
        self.write('menus/menu.h', '#include "shell/loader.h"\n#include <vector>\n')
        self.write('scenes/menu_scene.cpp', '#include "menus/menu.h"\n#include "shell/loader.h"\n')
        self.write('tests/menu_test.cpp', '#include "scenes/../menus/menu.h"\n#include "support.h"\n')
        self.write('tests/sub/support.h', '#pragma once\n')

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as f:
            f.write(textwrap.dedent(text))

    def check(self):
        problems, _, _ = check_layers.check(self.root, os.path.join(self.root, 'docs/architecture.md'))
        return problems

    def run_script(self):
        return subprocess.run([sys.executable, os.path.join(HERE, 'check_layers.py'), '--root', self.root],
                              capture_output=True, text=True)


class CheckLayersTest(TreeTest):
    def test_a_tree_in_order_passes(self):
        self.assertEqual(self.check(), [])
        result = self.run_script()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('all in order', result.stdout)

    def test_wrong_includes_fail_with_the_file_and_line(self):
        cases = [
            # (file, text, expected fragment of the message)
            ('platform/ui/button.cpp', '// a button\n#include "menus/menu.h"\n',
             'platform/ui/button.cpp:2: error: includes "menus/menu.h": platform/ may not include the app folder menus/'),
            ('platform/ui/widgets.cpp', '#include "../../menus/menu.h"\n',
             'platform/ui/widgets.cpp:1: error: includes "../../menus/menu.h": platform/ may not include the app folder menus/'),
            ('shell/loader.cpp', '#include "shell/loader.h"\n\n#include "menus/menu.h"\n',
             'shell/loader.cpp:3: error: includes "menus/menu.h": shell/ may only include folders written before it; menus/ is after it'),
            ('platform/net/web.cpp', '#include "platform/ui/widgets.h"\n',
             'platform/net/web.cpp:1: error: includes "platform/ui/widgets.h": platform/net/ may only include folders written before it; platform/ui/ is beside it'),
            ('platform/core/object.cpp', '#include "platform/engine/engine.h"\n',
             'platform/core/object.cpp:1: error: includes "platform/engine/engine.h": platform/core/ may only include'),
            ('shell/test_hook.cpp', '#include "tests/sub/support.h"\n',
             'shell/test_hook.cpp:1: error: includes "tests/sub/support.h": shell/ (section app) may not include tests/ (section tests)'),
            ('gallery/album.cpp', '#include "shell/loader.h"\n',
             'gallery/album.cpp:1: error: the folder gallery/ is not in the written order'),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                self.write(path, text)
                problems = self.check()
                self.assertTrue(any(expected in p for p in problems), '\n'.join(problems))
                os.remove(os.path.join(self.root, path))
                self.assertEqual(self.check(), [])

    def test_the_script_exits_non_zero_and_names_the_offender(self):
        self.write('platform/core/task.cpp', '#include "platform/core/object.h"\n#include "shell/loader.h"\n')
        result = self.run_script()
        self.assertEqual(result.returncode, 1)
        self.assertIn('platform/core/task.cpp:2:', result.stderr)
        self.assertIn('problem(s); the folder order is in docs/architecture.md', result.stderr)

    def test_system_headers_and_own_folder_includes_are_not_crossings(self):
        self.write('menus/side.cpp', '#include <string>\n#include "menu.h"\n#include "menus/menu.h"\n')
        self.assertEqual(self.check(), [])

    def test_a_missing_or_broken_order_block_is_reported(self):
        for text, expected in [
            ('# Architecture\n', 'no ```layers block'),
            ('```layers\n[app: platform]\nshell\n```\n', 'may only use sections written before it'),
            ('```layers\n[platform]\nplatform/core\nplatform/core\n```\n', 'written twice'),
            ('```layers\n[platform]\nplatform/core\n', 'not closed'),
        ]:
            with self.subTest(expected=expected):
                self.write('docs/architecture.md', text)
                result = self.run_script()
                self.assertEqual(result.returncode, 2)
                self.assertIn(expected, result.stderr)


class FindCyclesTest(unittest.TestCase):
    def test_cycles_are_found_and_chains_are_not(self):
        self.assertEqual(check_layers.find_cycles({'a': {'b'}, 'b': {'c'}}), [])
        self.assertEqual(check_layers.find_cycles({'account': {'menus'}, 'menus': {'webpages'},
                                                   'webpages': {'menus', 'shell'}}),
                         [['menus', 'webpages']])
        self.assertEqual(check_layers.find_cycles({'a': {'b'}, 'b': {'c'}, 'c': {'a'}, 'd': {'a'}}),
                         [['a', 'b', 'c']])

    def test_a_cycle_in_the_tree_is_reported_even_when_the_order_is_wrong_too(self):
        tree = TreeTest('setUp')
        tree.setUp()
        try:
            tree.write('shell/uses_menu.cpp', '#include "menus/menu.h"\n')
            problems = tree.check()
            self.assertTrue(any('include each other in a cycle' in p and 'menus -> shell' in p
                                and 'shell -> menus (shell/uses_menu.cpp:1)' in p for p in problems),
                            '\n'.join(problems))
        finally:
            tree.tearDown()


if __name__ == '__main__':
    unittest.main()
