#!/usr/bin/env python3
"""The include_layers check must fail on every kind of breach of the layers.

Copies the project's CMake files and src/ to a temporary folder, plants one
breach at a time (each of them compiles, since every library exports src/ as its
include root) and expects the check to fail naming the planted place; the
untouched copy must pass.

Usage: include_layers_test.py PROJECT_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PROJECT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'include_layers.py')


def append(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'a', encoding='utf-8') as f:
        f.write(text)


def replace(path, old, new):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    if old not in text:
        raise AssertionError(f'{old!r} not in {path}: the fixture no longer fits the tree')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text.replace(old, new, 1))


# (what is planted, [(file, text appended)], [(file, old, new)], where the check must point)
BREACHES = [
    ('angle-bracket include up a floor',
     [('src/platform/Clock.h', '\n#include <app/Session.h>\n')], [],
     'src/platform/Clock.h'),
    ('angle-bracket include sideways into another subsystem',
     [('src/payroll/PayrollGrid.cpp', '\n#include <reimbursement/ReimbursementMenuEntries.h>\n')], [],
     'src/payroll/PayrollGrid.cpp'),
    ('quoted include sideways into another subsystem',
     [('src/receipts/stockin/StockInMenuEntries.h', '\n#include "vouchers/layout/VoucherLayout.h"\n')],
     [], 'src/receipts/stockin/StockInMenuEntries.h'),
    ('same-folder header of another library',
     [('src/upload/UploadLink.cpp', '\n#include "UploadWindow.h"\n')], [],
     'src/upload/UploadLink.cpp'),
    ('folder the library\'s links do not reach',
     [('src/upload/UploadProtocol.h', '\n#include "report/GridReport.h"\n')], [],
     'src/upload/UploadProtocol.h'),
    ('include up a floor through ../',
     [('src/db/Schema.cpp', '\n#include "../app/Session.h"\n')], [],
     'src/db/Schema.cpp'),
    ('include through a macro',
     [('src/report/GridReport.cpp', '\n#define SOME_MACRO "platform/Clock.h"\n#include SOME_MACRO\n')],
     [], 'src/report/GridReport.cpp'),
    ('link up a floor together with its include',
     [('src/platform/Clock.h', '\n#include "app/Session.h"\n')],
     [('src/platform/CMakeLists.txt', 'DEPENDS finance_xlsx', 'DEPENDS finance_app finance_xlsx')],
     'src/platform/CMakeLists.txt'),
    ('link sideways to another business folder together with its include',
     [('src/payroll/PayrollGrid.cpp', '\n#include "reimbursement/ReimbursementMenuEntries.h"\n')],
     [('src/payroll/CMakeLists.txt', 'DEPENDS finance_report',
       'DEPENDS finance_reimbursement finance_report')],
     'src/payroll/CMakeLists.txt'),
    ('link added by target_link_libraries',
     [('src/app/CMakeLists.txt', '\ntarget_link_libraries(finance_app PUBLIC finance_report)\n')], [],
     'src/app/CMakeLists.txt'),
    ('library made without finance_add_library',
     [('src/report/CMakeLists.txt', '\nadd_library(finance_extra STATIC ChineseCapitals.cpp)\n')], [],
     'src/report/CMakeLists.txt'),
    ('header of no library',
     [('src/extras/Stray.h', '#pragma once\n'),
      ('src/app/Session.cpp', '\n#include "extras/Stray.h"\n')], [],
     'src/extras/Stray.h'),
]


class IncludeLayersCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='include_layers_')
        cls.pristine = os.path.join(cls.tmp, 'pristine')
        os.mkdir(cls.pristine)
        shutil.copy(os.path.join(PROJECT, 'CMakeLists.txt'), cls.pristine)
        shutil.copytree(os.path.join(PROJECT, 'src'), os.path.join(cls.pristine, 'src'))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def fresh_copy(self, name):
        copy = os.path.join(self.tmp, name)
        shutil.copytree(self.pristine, copy)
        return copy

    def check(self, project):
        run = subprocess.run([sys.executable, CHECK, project], capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def test_untouched_tree_passes(self):
        code, out = self.check(self.fresh_copy('untouched'))
        self.assertEqual(code, 0, out)
        self.assertIn('libraries; every link and include follows the layers', out)

    def test_each_breach_fails(self):
        for number, (what, appends, replaces, place) in enumerate(BREACHES):
            with self.subTest(what):
                project = self.fresh_copy(f'breach{number}')
                for path, text in appends:
                    append(os.path.join(project, path), text)
                for path, old, new in replaces:
                    replace(os.path.join(project, path), old, new)
                code, out = self.check(project)
                self.assertEqual(code, 1, f'{what}: the check passed\n{out}')
                self.assertIn(place, out, f'{what}: the check failed elsewhere\n{out}')


if __name__ == '__main__':
    if PROJECT is None:
        sys.exit(__doc__)
    unittest.main()
