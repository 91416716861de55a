#!/usr/bin/env python3
"""The include_layers check must fail on every kind of breach of the layers.

Builds a small project of the desk's layout (src/platform's floors base and db,
then db, app, report, the business folders, a program and a test support
library under tests/, made with the desk's own cmake/FinanceLibrary.cmake),
plants one breach at a time, builds it (so each breach is real: it compiles,
and the compiler opened the other layer's header or the unit calls the other
layer's function) and expects the check to fail naming the planted file. The
untouched project passes, with an include inside #if 0, a comment that is not
UTF-8, the platform's own use of QSqlQuery and QFile, and a file read
above the platform (its bytes also written into a buffer). Built with shared
libraries, the untouched project links and a call through a declaration of its
own into a library it does not link does not.

Usage: include_layers_test.py PROJECT_DIR CMAKE
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

PROJECT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
CMAKE = sys.argv.pop(1) if len(sys.argv) > 1 else 'cmake'
CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'include_layers.py')
QUERY = os.path.join('.cmake', 'api', 'v1', 'query', 'codemodel-v2')

# (library, folder, header stem, what it DEPENDS on, headers its .cpp includes)
LIBRARIES = [
    ('finance_platform_base', 'platform/base', 'Clock', [], []),
    ('finance_platform_db', 'platform/db', 'Cursor', ['finance_platform_base'],
     ['platform/base/Clock.h']),
    ('finance_db', 'db', 'Schema', ['finance_platform'], ['platform/base/Clock.h']),
    ('finance_app', 'app', 'Session', ['finance_db', 'finance_platform'], ['db/Schema.h']),
    ('finance_report', 'report', 'GridReport', ['finance_app', 'finance_db', 'finance_platform'],
     ['app/Session.h']),
    ('finance_receipts_common', 'receipts/common', 'ReceiptBook',
     ['finance_db', 'finance_platform'], ['db/Schema.h']),
    ('finance_receipts_stockin', 'receipts/stockin', 'StockIn',
     ['finance_receipts_common', 'finance_report', 'finance_app'],
     ['receipts/common/ReceiptBook.h', 'report/GridReport.h']),
    ('finance_reimbursement', 'reimbursement', 'PaymentList', ['finance_report', 'finance_app'],
     ['report/GridReport.h']),
    ('finance_payroll', 'payroll', 'PayrollGrid', ['finance_report', 'finance_app'],
     ['report/GridReport.h']),
]

TOP = '''cmake_minimum_required(VERSION 3.25)
project(layers VERSION 1.0.0 LANGUAGES CXX)
list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
include(FinanceLibrary)
add_subdirectory(src/platform)
add_subdirectory(src/db)
add_subdirectory(src/app)
add_subdirectory(src/report)
add_subdirectory(src/receipts)
add_subdirectory(src/reimbursement)
add_subdirectory(src/payroll)
add_subdirectory(src/upload)
add_executable(desk src/main.cpp)
target_link_libraries(desk PRIVATE finance_receipts finance_reimbursement finance_payroll
                      finance_upload)
add_subdirectory(tests)
'''

UPLOAD = '''finance_add_library(finance_uplink SOURCES UploadLink.cpp UploadLink.h
    DEPENDS finance_platform)
finance_add_library(finance_upload SOURCES UploadWindow.cpp UploadWindow.h
    DEPENDS finance_uplink finance_report finance_app)
'''

PLATFORM = '''add_subdirectory(base)
add_subdirectory(db)
finance_add_library(finance_platform GROUP DEPENDS finance_platform_base finance_platform_db)
'''

TESTS = '''add_library(finance_testsupport STATIC support/TestDb.cpp support/TestDb.h)
target_include_directories(finance_testsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(finance_testsupport PUBLIC finance_db finance_platform)
'''


def write(path, text, mode='w'):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = text if isinstance(text, bytes) else text.encode('utf-8')
    with open(path, mode + 'b') as f:
        f.write(data)


def unit(folder, stem, includes):
    function = stem[0].lower() + stem[1:]
    lines = [f'#include "{folder}/{stem}.h"'] + [f'#include "{h}"' for h in includes]
    return '\n'.join(lines) + f'\n\nint {function}() {{ return 1; }}\n'


def make_project(root):
    write(os.path.join(root, 'CMakeLists.txt'), TOP)
    os.makedirs(os.path.join(root, 'cmake'))
    shutil.copy(os.path.join(PROJECT, 'cmake', 'FinanceLibrary.cmake'),
                os.path.join(root, 'cmake'))
    src = os.path.join(root, 'src')
    for name, folder, stem, depends, includes in LIBRARIES:
        function = stem[0].lower() + stem[1:]
        write(os.path.join(src, folder, f'{stem}.h'), f'#pragma once\n\nint {function}();\n')
        write(os.path.join(src, folder, f'{stem}.cpp'), unit(folder, stem, includes))
        write(os.path.join(src, folder, 'CMakeLists.txt'),
              f'finance_add_library({name} DEPENDS {" ".join(depends)})\n'.replace(
                  ' DEPENDS )', ')'))
    write(os.path.join(src, 'platform', 'CMakeLists.txt'), PLATFORM)
    write(os.path.join(src, 'receipts', 'CMakeLists.txt'),
          'add_subdirectory(common)\nadd_subdirectory(stockin)\n'
          'finance_add_library(finance_receipts GROUP\n'
          '    DEPENDS finance_receipts_common finance_receipts_stockin)\n')
    for stem, includes in (('UploadLink', ['platform/base/Clock.h']),
                           ('UploadWindow', ['upload/UploadLink.h', 'report/GridReport.h'])):
        function = stem[0].lower() + stem[1:]
        write(os.path.join(src, 'upload', f'{stem}.h'), f'#pragma once\n\nint {function}();\n')
        write(os.path.join(src, 'upload', f'{stem}.cpp'), unit('upload', stem, includes))
    write(os.path.join(src, 'upload', 'CMakeLists.txt'), UPLOAD)
    write(os.path.join(src, 'main.cpp'),
          '#include "payroll/PayrollGrid.h"\n#include "upload/UploadWindow.h"\n\n'
          'int main() { return payrollGrid() + uploadWindow() - 2; }\n')
    tests = os.path.join(root, 'tests')
    write(os.path.join(tests, 'CMakeLists.txt'), TESTS)
    write(os.path.join(tests, 'support', 'TestDb.h'), '#pragma once\n\nint testDb();\n')
    write(os.path.join(tests, 'support', 'TestDb.cpp'),
          '#include "support/TestDb.h"\n#include "db/Schema.h"\n\n'
          'int testDb() { return schema(); }\n')


def plant(root, path, text, where='end'):
    """Adds text to a file of the project: at its end, or before its first line;
    or, with where 'link', makes path a symbolic link to text."""
    full = os.path.join(root, path)
    if where == 'link':
        os.symlink(text, full)
    elif where == 'start':
        with open(full, 'rb') as f:
            old = f.read()
        write(full, text.encode('utf-8') + old)
    else:
        write(full, text, 'a')


SESSION_IN_PLATFORM = 'finance_platform_base opens src/app/Session.h of finance_app (src/app/)'
FORWARD_CALL = 'a call sideways to another business folder through a declaration of its own'
FORWARD_CALL_TEXT = 'int payrollGrid();\n\nint paymentTotal() { return payrollGrid(); }\n'
# A read of rows through Qt's QSqlQuery itself (declared here as the class's
# own header declares its members; weak, so that the program links without Qt).
BARE_QUERY_TEXT = ('class QSqlQuery\n{\npublic:\n    __attribute__((weak)) bool next();\n};\n\n'
                   'bool nextRow(QSqlQuery &q) { return q.next(); }\n')
# Qt's QFile as its headers declare the members a read and a write use (weak,
# as above).
QFILE = ('class QIODevice\n{\npublic:\n'
         '    __attribute__((weak)) long long read(char *data, long long size);\n'
         '    __attribute__((weak)) long long write(const char *data, long long size);\n};\n'
         'class QFile : public QIODevice\n{\npublic:\n'
         '    __attribute__((weak)) bool open(int mode);\n};\n\n')
# Reads that bypass the cursor, and a file written without the platform's writer.
QUERY_MODEL_TEXT = ('class QSqlQueryModel\n{\npublic:\n'
                    '    __attribute__((weak)) void setQuery(const char *sql);\n};\n\n'
                    'void showRows(QSqlQueryModel &m) { m.setQuery("SELECT 1"); }\n')
ENGINE_CALL_TEXT = ('#include <sqlite3.h>\n\nint readRaw(sqlite3 *db)\n'
                    '{\n    return sqlite3_exec(db, "SELECT 1", nullptr, nullptr, nullptr);\n}\n')
FILE_WRITE_TEXT = QFILE + 'bool writeOut(QFile &f) { return f.open(2) && f.write("x", 1) == 1; }\n'
FILE_READ_TEXT = QFILE + 'bool readIn(QFile &f, char *c) { return f.open(1) && f.read(c, 1) == 1; }\n'
# A file read and its bytes written into a buffer in memory: the write is the
# buffer's, not the file's.
FILE_INTO_BUFFER_TEXT = (QFILE + 'class QBuffer : public QIODevice\n{\npublic:\n'
                         '    __attribute__((weak)) bool open(int mode);\n};\n\n'
                         'bool copyIn(QFile &f, QBuffer &b, char *c)\n{\n'
                         '    return f.open(1) && f.read(c, 1) == 1 && b.open(2) && b.write(c, 1) == 1;\n}\n')
FORWARD_CALL_NAMED = ('src/reimbursement/PaymentList.cpp: finance_reimbursement uses payrollGrid() of '
                      'finance_payroll (src/payroll/), another business folder')

# (what is planted, [(file, text, 'end' or 'start')], texts the check's report must hold)
BREACHES = [
    ('an .inl file included by a header',
     [('src/platform/base/Clock.inl', '#include "app/Session.h"\n', 'end'),
      ('src/platform/base/Clock.h', '#include "platform/base/Clock.inl"\n', 'end')],
     [f'src/platform/base/Clock.cpp: {SESSION_IN_PLATFORM}']),
    ('a .cc file added with target_sources',
     [('src/platform/base/Extra.cc', '#include "app/Session.h"\n\nint extra() { return 2; }\n',
       'end'),
      ('src/platform/base/CMakeLists.txt',
       'target_sources(finance_platform_base PRIVATE Extra.cc)\n',
       'end')],
     [f'src/platform/base/Extra.cc: {SESSION_IN_PLATFORM}']),
    ('include_directories() naming a higher layer\'s folder',
     [('src/platform/base/CMakeLists.txt',
       'include_directories(${PROJECT_SOURCE_DIR}/src/app)\n', 'start'),
      ('src/platform/base/Clock.cpp', '#include "Session.h"\n', 'end')],
     ['src/platform/base/CMakeLists.txt:1: finance_platform_base\'s include path holds src/app',
      f'src/platform/base/Clock.cpp: {SESSION_IN_PLATFORM}']),
    ('link_libraries() sideways to another business folder',
     [('src/payroll/CMakeLists.txt', 'link_libraries(finance_reimbursement)\n', 'start'),
      ('src/payroll/PayrollGrid.cpp', '#include "reimbursement/PaymentList.h"\n', 'end')],
     ['src/payroll/CMakeLists.txt:2: finance_payroll links finance_reimbursement',
      'src/payroll/PayrollGrid.cpp: finance_payroll opens src/reimbursement/PaymentList.h']),
    ('a precompiled header from a higher layer',
     [('src/db/CMakeLists.txt',
       'target_precompile_headers(finance_db PRIVATE <report/GridReport.h>)\n', 'end')],
     ['src/db/CMakeLists.txt:2: finance_db\'s precompiled header: finance_db opens '
      'src/report/GridReport.h of finance_report (src/report/), a layer above it']),
    ('an INTERFACE library outside src/ bridging two business folders',
     [('CMakeLists.txt', 'add_library(desk_extras INTERFACE)\n'
       'target_link_libraries(desk_extras INTERFACE finance_reimbursement)\n'
       'target_link_libraries(finance_payroll PUBLIC desk_extras)\n', 'end'),
      ('src/payroll/PayrollGrid.cpp', '#include "reimbursement/PaymentList.h"\n', 'end')],
     [f'CMakeLists.txt:{TOP.count(chr(10)) + 3}: finance_payroll links finance_reimbursement',
      'src/payroll/PayrollGrid.cpp: finance_payroll opens src/reimbursement/PaymentList.h']),
    ('a link to the tests\' support library',
     [('src/report/CMakeLists.txt',
       'target_link_libraries(finance_report PRIVATE finance_testsupport)\n', 'end'),
      ('src/report/GridReport.cpp', '#include "support/TestDb.h"\n', 'end')],
     ['src/report/CMakeLists.txt:2: finance_report links finance_testsupport (tests/)',
      'src/report/GridReport.cpp: finance_report opens tests/support/TestDb.h']),
    ('a header generated into a higher layer\'s build folder',
     [('src/app/CMakeLists.txt',
       'file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/AppLimits.h "#pragma once\\n")\n', 'end'),
      ('src/platform/base/CMakeLists.txt',
       'target_include_directories(finance_platform_base PRIVATE '
       '${PROJECT_BINARY_DIR}/src/app)\n', 'end'),
      ('src/platform/base/Clock.cpp', '#include "AppLimits.h"\n', 'end')],
     ['src/platform/base/CMakeLists.txt:2: finance_platform_base\'s include path holds '
      'build/src/app',
      'src/platform/base/Clock.cpp: finance_platform_base opens build/src/app/AppLimits.h of '
      'finance_app']),
    ('an angle-bracket include up a layer in a header',
     [('src/platform/base/Clock.h', '#include <app/Session.h>\n', 'end')],
     [f'src/platform/base/Clock.cpp: {SESSION_IN_PLATFORM}']),
    ('a quoted include sideways into another business folder',
     [('src/receipts/stockin/StockIn.cpp', '#include "payroll/PayrollGrid.h"\n', 'end')],
     ['src/receipts/stockin/StockIn.cpp: finance_receipts_stockin opens '
      'src/payroll/PayrollGrid.h of finance_payroll (src/payroll/), another business folder']),
    ('a same-folder header of a library it does not link',
     [('src/upload/UploadLink.cpp', '#include "UploadWindow.h"\n', 'end')],
     ['src/upload/UploadLink.cpp: finance_uplink opens src/upload/UploadWindow.h of '
      'finance_upload (src/upload/), which it does not link']),
    ('an include up a layer through ../',
     [('src/db/Schema.cpp', '#include "../app/Session.h"\n', 'end')],
     ['src/db/Schema.cpp: finance_db opens src/app/Session.h']),
    ('an include through a macro',
     [('src/report/GridReport.cpp',
       '#define SOME_HEADER "payroll/PayrollGrid.h"\n#include SOME_HEADER\n', 'end')],
     ['src/report/GridReport.cpp: finance_report opens src/payroll/PayrollGrid.h']),
    ('a link up a layer with its include',
     [('src/db/CMakeLists.txt', 'target_link_libraries(finance_db PUBLIC finance_uplink)\n',
       'end'),
      ('src/db/Schema.cpp', '#include "upload/UploadLink.h"\n', 'end')],
     ['src/db/CMakeLists.txt:2: finance_db links finance_uplink (src/upload/), a layer above it',
      'src/db/Schema.cpp: finance_db opens src/upload/UploadLink.h of finance_uplink '
      '(src/upload/), a layer above it']),
    ('a header of no library',
     [('src/extras/Stray.h', '#pragma once\n', 'end'),
      ('src/app/Session.cpp', '#include "extras/Stray.h"\n', 'end')],
     ['src/extras/Stray.h: belongs to no library']),
    ('a symbolic link in a library\'s folder to another layer\'s header',
     [('src/platform/base/SessionView.h', '../../app/Session.h', 'link'),
      ('src/platform/base/Clock.cpp', '#include "platform/base/SessionView.h"\n', 'end')],
     ['src/platform/base/SessionView.h: a symbolic link (to src/app/Session.h)',
      f'src/platform/base/Clock.cpp: {SESSION_IN_PLATFORM}']),
    ('an include up a floor of the platform',
     [('src/platform/base/Clock.cpp', '#include "platform/db/Cursor.h"\n', 'end')],
     ['src/platform/base/Clock.cpp: finance_platform_base opens src/platform/db/Cursor.h of '
      'finance_platform_db (src/platform/db/), a floor of the platform above it']),
    ('a library of the platform in no floor of it',
     [('src/platform/Loose.h', '#pragma once\n\nint loose();\n', 'end'),
      ('src/platform/Loose.cpp', '#include "platform/Loose.h"\n\nint loose() { return 3; }\n',
       'end'),
      ('src/platform/CMakeLists.txt',
       'finance_add_library(finance_platform_loose SOURCES Loose.cpp Loose.h\n'
       '    DEPENDS finance_platform_base)\n', 'end')],
     [f'src/platform/CMakeLists.txt:{PLATFORM.count(chr(10)) + 1}: finance_platform_loose lies '
      'in src/platform/, no floor of the platform']),
    # No include, no link: in a static build the program's link resolves the call.
    (FORWARD_CALL,
     [('src/reimbursement/PaymentList.cpp', FORWARD_CALL_TEXT, 'end')],
     [FORWARD_CALL_NAMED]),
    ('reads around the cursor and a file written around the platform, above the platform',
     [('src/payroll/PayrollGrid.cpp', BARE_QUERY_TEXT, 'end'),
      ('src/receipts/stockin/StockIn.cpp', QUERY_MODEL_TEXT, 'end'),
      ('src/db/Schema.cpp', ENGINE_CALL_TEXT, 'end'),
      ('src/db/CMakeLists.txt', 'target_link_libraries(finance_db PRIVATE sqlite3)\n', 'end'),
      ('src/report/GridReport.cpp', FILE_WRITE_TEXT, 'end')],
     ['src/payroll/PayrollGrid.cpp: finance_payroll reads rows through Qt\'s queries '
      '(QSqlQuery::next()) outside src/platform',
      'src/receipts/stockin/StockIn.cpp: finance_receipts_stockin reads rows through Qt\'s '
      'queries (QSqlQueryModel::setQuery(char const*)) outside src/platform',
      'src/db/Schema.cpp: finance_db calls a database engine\'s own library (sqlite3_exec) '
      'outside src/platform',
      'src/report/GridReport.cpp: finance_report writes a file itself (QFile::open(int), '
      'QIODevice::write(char const*, long long)) outside src/platform']),
    ('a call up a layer through a declaration of its own',
     [('src/db/Schema.cpp', 'int session();\n\nint schemaOwner() { return session(); }\n',
       'end')],
     ['src/db/Schema.cpp: finance_db uses session() of finance_app (src/app/), '
      'a layer above it']),
]

# Changes the untouched project carries, which the check must let pass: the
# compiler never opens the header, and the text is no concern of the layers.
HARMLESS = [
    ('the platform reading rows through QSqlQuery and writing a file',
     [('src/platform/base/Clock.cpp', BARE_QUERY_TEXT + QUERY_MODEL_TEXT + FILE_WRITE_TEXT,
       'end')]),
    ('a file read above the platform',
     [('src/app/Session.cpp', FILE_READ_TEXT, 'end')]),
    ('a file read above the platform and its bytes written into a buffer',
     [('src/report/GridReport.cpp', FILE_INTO_BUFFER_TEXT, 'end')]),
    ('an include inside #if 0',
     [('src/platform/base/Clock.cpp', '#if 0\n#include "app/Session.h"\n#endif\n', 'end')]),
    ('a comment in GBK',
     [('src/platform/base/Clock.cpp', '// \xb2\xe2\xca\xd4 \xd6\xd0\xce\xc4\n'.encode('latin-1'),
       'end')]),
]


class IncludeLayersCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='include_layers_')
        cls.pristine = os.path.join(cls.tmp, 'pristine')
        make_project(cls.pristine)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    @classmethod
    def build_and_check(cls, name, plants, query=True, shared=False):
        """(built, the build's output, the check's exit code, the check's report)"""
        root = os.path.join(cls.tmp, name)
        shutil.copytree(cls.pristine, root, symlinks=True)
        for path, text, where in plants:
            if isinstance(text, bytes):
                write(os.path.join(root, path), text, 'a')
            else:
                plant(root, path, text, where)
        build = os.path.join(root, 'build')
        if query:
            write(os.path.join(build, QUERY), '')
        libraries = ['-DFINANCE_SHARED_LIBS=ON', '-DFINANCE_INSTALL_LIBDIR=lib'] if shared \
            else ['-DFINANCE_SHARED_LIBS=OFF']
        steps = [[CMAKE, '-S', root, '-B', build, '-G', 'Ninja'] + libraries,
                 [CMAKE, '--build', build]]
        log = ''
        for step in steps:
            run = subprocess.run(step, capture_output=True, text=True, errors='replace')
            log += run.stdout + run.stderr
            if run.returncode != 0:
                return False, log, None, ''
        run = subprocess.run([sys.executable, CHECK, root, build], capture_output=True,
                             text=True)
        return True, log, run.returncode, run.stdout + run.stderr

    def run_all(self, cases):
        with ThreadPoolExecutor(max_workers=2) as pool:
            return list(pool.map(lambda c: self.build_and_check(*c), cases))

    def test_untouched_project_passes(self):
        # No query before the first configure: the check asks CMake for it.
        plants = [p for _, harmless in HARMLESS for p in harmless]
        built, log, code, out = self.build_and_check('untouched', plants, query=False)
        self.assertTrue(built, log)
        self.assertEqual(code, 0, out)
        self.assertIn('every link, include path, opened header and used symbol follows the layers',
                      out)

    def test_each_breach_fails_naming_the_file(self):
        results = self.run_all([(f'breach{n}', plants) for n, (_, plants, _) in
                                enumerate(BREACHES)])
        for (what, _, expected), (built, log, code, out) in zip(BREACHES, results):
            with self.subTest(what):
                self.assertTrue(built, f'{what}: the breach does not build, so is not real\n{log}')
                self.assertEqual(code, 1, f'{what}: the check passed\n{out}')
                for text in expected:
                    self.assertIn(text, out, f'{what}: the check did not name it\n{out}')

    def test_shared_libraries_link_only_what_they_link(self):
        # Shared, the untouched project links; the call through a declaration of
        # its own, with no link, stops the library's link, so that it needs a link
        # the check then judges.
        # A weak declaration is let through that link (the program's loader
        # would find the function): the check still refuses the call.
        weak = '__attribute__((weak)) ' + FORWARD_CALL_TEXT
        results = self.run_all([('shared', [], True, True),
                                ('shared_call', [('src/reimbursement/PaymentList.cpp',
                                                  FORWARD_CALL_TEXT, 'end')], True, True),
                                ('shared_weak_call', [('src/reimbursement/PaymentList.cpp',
                                                       weak, 'end')], True, True)])
        (built, log, code, out), (called_built, called_log, _, _), weak_result = results
        self.assertTrue(built, log)
        self.assertEqual(code, 0, out)
        self.assertFalse(called_built, called_log)
        self.assertIn('undefined reference to `payrollGrid()\'', called_log)
        weak_built, weak_log, weak_code, weak_out = weak_result
        self.assertTrue(weak_built, weak_log)
        self.assertEqual(weak_code, 1, weak_out)
        self.assertIn(FORWARD_CALL_NAMED, weak_out)

    def test_a_unit_never_built_fails(self):
        root = os.path.join(self.tmp, 'unbuilt')
        shutil.copytree(self.pristine, root)
        build = os.path.join(root, 'build')
        write(os.path.join(build, QUERY), '')
        subprocess.run([CMAKE, '-S', root, '-B', build, '-G', 'Ninja'], check=True,
                       capture_output=True)
        subprocess.run([CMAKE, '--build', build, '--target', 'finance_db'], check=True,
                       capture_output=True)
        run = subprocess.run([sys.executable, CHECK, root, build], capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertIn('src/payroll/PayrollGrid.cpp: no dependency list for finance_payroll',
                      run.stdout)


if __name__ == '__main__':
    if PROJECT is None:
        sys.exit(__doc__)
    unittest.main()
