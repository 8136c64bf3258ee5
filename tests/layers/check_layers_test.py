#!/usr/bin/env python3
"""The layer check finds each kind of breach in a small tree, and lets the allowed uses pass."""
import pathlib
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layers  # noqa: E402

# (file, its text, whether the check must report it)
CASES = [
    ("src/ui/a.cpp", '#include "jobs/job_runner.h"\n', False),
    ("src/ui/a.cpp", '#include "app/messages.h"\n', False),
    ("src/jobs/a.cpp", '#include "zipkit/zip_archive.h"\n', False),
    ("tests/zipkit/a.cpp", '#include "zipkit/format/zip_format.h"\n', False),
    ("src/zipkit/format/a.cpp", '#include "zipkit/format/zip_format.h"\n#include <queue>\n', False),
    ("src/jobs/a.cpp", '#include "ui/tamberlo_dlg.h"\n', True),
    ("src/platform/a.cpp", '#include "app/messages.h"\n', True),
    ("src/ui/a.cpp", '#include "app/tamberlo_app.h"\n', True),
    ("src/controls/a.h", '#include "jobs/job_runner.h"\n', True),
    ("src/zipkit/a.cpp", "#include <QString>\n", True),
    ("src/jobs/a.h", "#include <QtCore/QObject>\n", True),
    ("src/ui/a.cpp", '#include "zipkit/base/tunables.h"\n', True),
    ("tests/jobs/a.cpp", '  #  include "zipkit/format/zip_format.h"\n', True),
    ("fuzz/a.cpp", '#include "zipkit/format/archive_bytes.h"\n', True),
    ("bench/level_probe.cpp", '#include "zipkit/codec/deflate/deflate_join.h"\n', False),
    ("bench/a.cpp", '#include "zipkit/codec/deflate/deflate_join.h"\n', True),
    ("tests/zipkit/a.cpp", '#include "../../src/zipkit/codec/method_decoder.h"\n', True),
    # The kit's folders (KIT_FOLDERS): each allowed direction once, each kind of breach once.
    ("src/zipkit/zip_archive.cpp", '#include "zipkit/zip_archive.h"\n#include "zipkit/read/r.h"\n', False),
    ("src/zipkit/read/a.cpp", '#include "zipkit/extract/e.h"\n#include "zipkit/codec/c.h"\n', False),
    ("src/zipkit/write/a.cpp", '#include "zipkit/format/f.h"\n#include "zipkit/fs/f.h"\n', False),
    ("src/zipkit/extract/a.cpp", '#include "zipkit/threads/t.h"\n#include "zipkit/base/b.h"\n', False),
    ("src/zipkit/codec/deflate/a.cpp", '#include "zipkit/codec/c.h"\n#include "zipkit/base/b.h"\n', False),
    ("src/zipkit/threads/a.cpp", '#include "zipkit/base/b.h"\n', False),
    ("src/zipkit/base/a.cpp", '#include "zipkit/file_header.h"\n', False),
    ("src/zipkit/write/a.cpp", '#include "zipkit/extract/e.h"\n', True),
    ("src/zipkit/extract/a.cpp", '#include "zipkit/read/r.h"\n', True),
    ("src/zipkit/codec/a.cpp", '#include "zipkit/format/f.h"\n', True),
    ("src/zipkit/format/a.cpp", '#include "zipkit/fs/f.h"\n', True),
    ("src/zipkit/fs/a.cpp", '#include "zipkit/codec/deflate/d.h"\n', True),
    ("src/zipkit/threads/a.cpp", '#include "zipkit/fs/f.h"\n', True),
    ("src/zipkit/base/a.cpp", '#include "zipkit/threads/t.h"\n', True),
    ("src/zipkit/extract/a.h", '#include "zipkit/zip_archive.h"\n', True),
    ("src/zipkit/fs/a.cpp", '#include "f.h"\n', True),
    ("src/zipkit/fs/a.cpp", '#include "zipkit/misc/m.h"\n', True),
    ("src/zipkit/include/zipkit/a.h", '#include "zipkit/base/b.h"\n', True),
    ("src/zipkit/CMakeLists.txt", "target_link_libraries(zipkit PUBLIC\n  Qt6::Core)\n", True),
    ("src/controls/CMakeLists.txt", "target_link_libraries(controls PUBLIC ui Qt6::Widgets)\n", True),
    ("src/ui/CMakeLists.txt", "target_link_libraries(ui PUBLIC app jobs controls Qt6::Widgets)\n", False),
]


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        for path, text, reported in CASES:
            with self.subTest(path=path, text=text), tempfile.TemporaryDirectory() as root:
                tree = pathlib.Path(root)
                (tree / "src/zipkit/include/zipkit").mkdir(parents=True)
                for public in ("zip_archive.h", "file_header.h"):
                    (tree / "src/zipkit/include/zipkit" / public).write_text("#pragma once\n")
                (tree / path).parent.mkdir(parents=True, exist_ok=True)
                (tree / path).write_text(text)
                problems = check_layers.check(tree)
                self.assertEqual(bool(problems), reported, problems)

    def test_planted_in_the_real_tree(self):
        # The rules hold on today's tree, and one wrong include planted in a copy of it is found:
        # so the check reads the tree as it is laid out, not only the small trees above.
        plants = [
            ("src/zipkit/codec/method_decoder.cpp", "zipkit/format/zip_format.h"),
            ("src/zipkit/format/zip_records.cpp", "zipkit/write/archive_out.h"),
            ("src/zipkit/write/archive_writer.cpp", "zipkit/extract/extract_engine.h"),
            ("src/zipkit/extract/extract_engine.h", "zipkit/zip_archive.h"),
            ("src/zipkit/base/crc32.cpp", "zipkit/threads/kit_mutex.h"),
        ]
        real = pathlib.Path(__file__).resolve().parents[2]
        with tempfile.TemporaryDirectory() as root:
            tree = pathlib.Path(root)
            shutil.copytree(real / "src", tree / "src")
            self.assertEqual(check_layers.check(tree), [])
            for path, header in plants:
                with self.subTest(path=path, header=header):
                    planted = tree / path
                    text = planted.read_text()
                    planted.write_text(f'{text}#include "{header}"\n')
                    problems = check_layers.check(tree)
                    planted.write_text(text)
                    self.assertEqual(len(problems), 1, problems)
                    self.assertIn(path, problems[0])


if __name__ == "__main__":
    unittest.main()
