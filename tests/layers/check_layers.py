#!/usr/bin/env python3
"""Fails when a source file or a library reaches a layer it may not use.

Include paths cannot say this on their own: every library's headers are included from the same
root ("platform/x.h", "jobs/y.h"), so a compiler finds any of them. The rules:
  - a library includes and links only the layers below it (LAYERS);
  - zipkit and jobs neither include a Qt header nor link Qt, so the kit and the workers stay
    usable without a toolkit;
  - only the kit itself, its unit tests (tests/zipkit) and the fuzzers of its parts
    (KIT_PART_FUZZERS) include the kit's own headers; everyone else sees src/zipkit/include/zipkit;
  - inside the kit, a folder includes only the folders its row of KIT_FOLDERS names, always by
    folder ("zipkit/codec/x.h"), and no part of it includes the public archive header: the kit's
    parts never reach back up to the class that drives them.

  check_layers.py [ROOT]        check the tree at ROOT (default: this repository)
"""
import pathlib
import re
import sys

# What each layer may use. The `app` library is the registered messages and the command line,
# which the window also uses; the executables sit on top of everything.
LAYERS = {
    "platform": set(),
    "zipkit": set(),
    "jobs": {"zipkit"},
    "controls": {"platform"},
    "app": {"platform"},
    "ui": {"app", "jobs", "controls", "platform"},
    "programs": {"app", "ui", "jobs", "controls", "platform"},
}
# The files of src/app that make up the executables rather than the `app` library.
PROGRAM_FILES = {"main.cpp", "tamberlo_app.cpp", "tamberlo_app.h", "tamberlo_job.cpp"}
# CMake targets by layer.
TARGETS = {"platform": "platform", "zipkit": "zipkit", "jobs": "jobs", "controls": "controls",
           "app": "app", "ui": "ui", "tamberlo": "programs", "tamberlo-job": "programs"}
QT_FREE = {"zipkit", "jobs"}
# Fuzzers that drive one part of the kit directly, as its unit tests do (the split soak also sets
# the kit's sizes and watches its second halves); the archive fuzzer reads
# archives through the kit's public interface like any user of it.
KIT_PART_FUZZERS = {"fuzz/midstream_fuzzer.cpp", "fuzz/split_fuzzer.cpp"}
# Measuring probes that time one part of the kit on real data (the writer's compression with its
# walk that joins pieces, and its guess at the kind of data).
KIT_PART_PROBES = {"bench/level_probe.cpp"}

# What each folder of src/zipkit may include besides its own files and the public headers of
# include/zipkit. The readers and the writer sit on top; extraction is the readers' alone; codec,
# format and fs are three leaves that never see each other; threads and base are for everyone,
# and base sees nothing of the kit's. "" is the public class's own file, zip_archive.cpp.
KIT_FOLDERS = {
    "": {"read", "write", "extract", "codec", "format", "fs", "threads", "base"},
    "read": {"extract", "codec", "format", "fs", "threads", "base"},
    "write": {"codec", "format", "fs", "threads", "base"},
    "extract": {"codec", "format", "fs", "threads", "base"},
    "codec": {"threads", "base"},
    "format": {"threads", "base"},
    "fs": {"threads", "base"},
    "threads": {"base"},
    "base": set(),
}
# The public header that only the public class's own file and the kit's users include.
ARCHIVE_HEADER = "zipkit/zip_archive.h"

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
QT_HEADER = re.compile(r"^Qt?[A-Z][A-Za-z]*(/|$)")
LINK = re.compile(r"target_link_libraries\(\s*([\w-]+)([^)]*)\)", re.S)
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}


def layer_of(rel):
    """The layer of a file below src/ (as "src/<layer>/..."), or None outside src/."""
    parts = rel.split("/")
    if len(parts) < 3 or parts[0] != "src" or parts[1] not in LAYERS:
        return None
    if parts[1] == "app" and parts[-1] in PROGRAM_FILES:
        return "programs"
    return parts[1]


def header_layer(name):
    """The layer an include like "ui/x.h" names, or None for other headers."""
    parts = name.split("/")
    if len(parts) < 2 or parts[0] not in LAYERS:
        return None
    return layer_of("src/" + name)


def kit_folder(rel):
    """The kit folder of a file below src/zipkit ("" for the folder itself), None for the public
    headers and for files outside the kit."""
    parts = rel.split("/")
    if len(parts) < 3 or parts[:2] != ["src", "zipkit"] or parts[2] == "include":
        return None
    return parts[2] if len(parts) > 3 else ""


def check_kit_include(rel, name, public):
    """What is wrong with kit file `rel` including "name", or None."""
    parts = name.split("/")
    if rel.startswith("src/zipkit/include/"):
        if parts[0] == "zipkit" and not (len(parts) == 2 and parts[1] in public):
            return f'a public header includes the kit\'s own "{name}"'
        return None
    mine = kit_folder(rel)
    if mine is None:
        return None
    if parts[0] != "zipkit":
        return f'names no kit folder: "{name}" (include it as "zipkit/<folder>/...")'
    if len(parts) == 2 and parts[1] in public:
        if name == ARCHIVE_HEADER and mine != "":
            return f'{mine}/ includes the public archive header "{name}"'
        return None
    theirs = parts[1]
    if len(parts) < 3 or theirs not in KIT_FOLDERS:
        return f'"{name}" is in no kit folder'
    if theirs != mine and theirs not in KIT_FOLDERS[mine]:
        return f'{mine or "src/zipkit"}/ may not include "{name}" ({theirs}/)'
    return None


def check(root):
    root = pathlib.Path(root)
    public = {p.name for p in (root / "src/zipkit/include/zipkit").glob("*.h")}
    problems = []
    for folder in ("src", "tests", "bench", "fuzz"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            rel = path.relative_to(root).as_posix()
            mine = layer_of(rel)
            text = path.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                bracket, name = match.groups()
                line = text.count("\n", 0, match.start()) + 1
                where = f"{rel}:{line}"
                if bracket == "<":
                    if mine in QT_FREE and QT_HEADER.match(name):
                        problems.append(f"{where}: {mine} includes the Qt header <{name}>")
                    continue
                if name.startswith("../") or "/../" in name:
                    problems.append(f'{where}: climbs out of the include paths: "{name}"')
                    continue
                kit_problem = check_kit_include(rel, name, public)
                if kit_problem is not None:
                    problems.append(f"{where}: {kit_problem}")
                theirs = header_layer(name)
                if theirs is None:
                    continue
                parts = name.split("/")
                if theirs == "zipkit" and not (len(parts) == 2 and parts[1] in public):
                    if not (rel.startswith("src/zipkit/") or rel.startswith("tests/zipkit/")
                            or rel in KIT_PART_FUZZERS or rel in KIT_PART_PROBES):
                        problems.append(f'{where}: includes the kit\'s own header "{name}"')
                if mine is not None and theirs != mine and theirs not in LAYERS[mine]:
                    problems.append(f'{where}: {mine} may not include "{name}" ({theirs})')
    for cmake in sorted((root / "src").glob("*/CMakeLists.txt")):
        rel = cmake.relative_to(root).as_posix()
        for match in LINK.finditer(cmake.read_text(encoding="utf-8")):
            target, args = match.group(1), match.group(2).split()
            mine = TARGETS.get(target)
            if mine is None:
                continue
            for lib in args:
                if lib.startswith("Qt6::") or lib.startswith("Qt::"):
                    if mine in QT_FREE:
                        problems.append(f"{rel}: {target} links {lib}")
                elif lib in TARGETS and TARGETS[lib] != mine and TARGETS[lib] not in LAYERS[mine]:
                    problems.append(f"{rel}: {target} ({mine}) may not link {lib}")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2]
    problems = check(root)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
