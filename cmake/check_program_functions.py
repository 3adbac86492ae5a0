#!/usr/bin/env python3
"""Lists the functions of the program's libraries that the program never calls: those only
test programs call, and those nothing calls at all.

Reads the build's own records: which targets are product and which test (all_sources.txt),
the link graph (target_graph.txt), and every target's object files, those build.ninja
makes now (an object a removed or renamed source left behind is not read). A function counts as
called when any object of a product target (the program, the korvane command, the demos)
holds a relocation against it: a call, its address taken, a virtual table. The objects are
built position-independent without -fno-semantic-interposition, so a call inside one unit
keeps its relocation too. Aliases (a constructor's complete and base forms) count as one.

A function defined in a header (inline, a template's instance) is emitted weak into each
object that calls it, and none of the program's objects holds it when only tests call it:
the weak functions that the test objects emit from the program's headers (the line tables
name the header), and those their debug information says were inlined into them from
those headers, are read too, and counted for the target that owns that header. A
template's instance counts as called when the program calls any instance of the same
template, since a test instantiates the program's templates with its own types.

A function left on the list of known ones (--known) is tolerated, and one that is gone from
the code must leave that list: the list only shrinks.
"""

import argparse
import collections
import functools
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

PROGRAMS = ("korvane", "korvane-cli", "korvane_main")
CHUNK = 40


def read_kinds(build: Path) -> dict[str, str]:
    kinds = {}
    for line in (build / "all_sources.txt").read_text().splitlines():
        if not line.strip():
            continue
        kind, rest = line.split(" ", 1)
        kinds[rest.split(":", 1)[0]] = kind
    return kinds


def read_graph(build: Path) -> dict[str, list[str]]:
    graph = {}
    for line in (build / "target_graph.txt").read_text().splitlines():
        if ":" not in line:
            continue
        target, deps = line.split(":", 1)
        graph[target.strip()] = [d for d in deps.strip().split(";") if d]
    return graph


def closure(graph: dict[str, list[str]], roots) -> set[str]:
    seen, stack = set(), list(roots)
    while stack:
        target = stack.pop()
        if target not in seen:
            seen.add(target)
            stack.extend(graph.get(target, []))
    return seen


def ninja_files(build: Path):
    """build.ninja and the files it includes, each once."""
    seen, stack = set(), [build / "build.ninja"]
    while stack:
        path = stack.pop()
        if path in seen or not path.exists():
            continue
        seen.add(path)
        yield path
        for line in path.read_text(errors="replace").splitlines():
            words = line.split(maxsplit=1)
            if len(words) == 2 and words[0] in ("include", "subninja"):
                stack.append(build / words[1].strip())


def built_objects(build: Path) -> set[str]:
    """The objects the build files make now, with their absolute paths. A folder built before
    still holds the objects of sources since removed or renamed, which no target links."""
    objects = set()
    for path in ninja_files(build):
        for line in path.read_text(errors="replace").splitlines():
            if not line.startswith("build "):
                continue
            # The outputs end at the first colon that is not escaped ("$:").
            outputs = re.split(r"(?<!\$):", line[len("build ") :], maxsplit=1)[0]
            for output in re.split(r"(?<!\$) ", outputs):
                output = output.replace("$ ", " ").replace("$:", ":").replace("$$", "$")
                if output.endswith(".o"):
                    objects.add(os.path.normpath(build / output))
    if not objects:
        sys.exit(f"no objects in {build}/build.ninja: the check reads a Ninja build")
    return objects


def objects_by_target(build: Path) -> dict[str, list[str]]:
    current = built_objects(build)
    found = collections.defaultdict(list)
    for folder, _, files in os.walk(build):
        match = re.search(r"/CMakeFiles/([^/]+)\.dir(/|$)", folder)
        if match:
            paths = (os.path.normpath(os.path.join(folder, f)) for f in files if f.endswith(".o"))
            found[match.group(1)] += [p for p in paths if p in current]
    return found


def weak_functions(objects: list[str]) -> list[tuple[str, str]]:
    """(mangled name, the file its body sits in), for each weak symbol the objects define."""
    out = subprocess.run(["nm", "-A", "-P", "-l", "--defined-only", *objects], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        symbol, _, place = line.partition("\t")
        parts = symbol.rpartition(": ")[2].split()
        if len(parts) >= 2 and parts[1] in ("W", "V") and place:
            found.append((parts[0], place.rpartition(":")[0]))
    return found


TEST_FOLDERS = ("testing", "testsupport", "fuzz", "tools", "bench")
# What a folder holds when it is a checkout of this project.
CHECKOUT_MARKS = ("CMakeLists.txt", "ARCHITECTURE.md")


def header_owners(build: Path, program: set[str]):
    """A function that tells the program's target a header belongs to, or None: the target
    that lists it, else the one whose files sit nearest above it in its folders. A header of
    the tests' folders, a test's own, or one from outside our tree belongs to none."""
    listed, folders = {}, {}
    for line in (build / "all_sources.txt").read_text().splitlines():
        if not line.strip():
            continue
        target, _, files = line.split(" ", 1)[1].partition(": ")
        if target not in program:
            continue
        for name in files.split(";"):
            listed[name] = target
            folders.setdefault(os.path.dirname(name), target)
    source = (build / "CMakeCache.txt").read_text() if (build / "CMakeCache.txt").exists() else ""
    match = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", source, re.M)
    root = match.group(1) if match else ""

    tops = set(os.listdir(root)) if root and os.path.isdir(root) else set()

    # Many symbols share a header: each path is looked up once.
    @functools.lru_cache(maxsize=None)
    def in_this_tree(path: str) -> str:
        """The path in this checkout. An object the compiler cache made in another checkout
        names that checkout's files: the same file here is the rest of the path after that
        checkout's folder."""
        if not root or path.startswith(root + os.sep):
            return path
        parts = path.split(os.sep)
        for k, part in enumerate(parts):
            if part in tops and k > 0:
                # Only where the path names a checkout of this project: a system header's
                # folder may share a name with one of ours.
                checkout = os.sep.join(parts[:k]) or os.sep
                if all(os.path.exists(os.path.join(checkout, mark)) for mark in CHECKOUT_MARKS):
                    candidate = os.path.join(root, *parts[k:])
                    return candidate if os.path.exists(candidate) else path
        return path

    def owner(path: str):
        path = in_this_tree(os.path.normpath(path))
        if root and not path.startswith(root + os.sep):
            return None
        inside = path[len(root) + 1 :].split(os.sep) if root else path.split(os.sep)
        if inside[0] in ("vendor", "build") or any(part in TEST_FOLDERS for part in inside[:-1]):
            return None
        if re.search(r"_test\.[a-z]+$", path):
            return None
        if path in listed:
            return listed[path]
        folder = os.path.dirname(path)
        while folder and folder != root and folder != os.sep:
            if folder in folders:
                return folders[folder]
            folder = os.path.dirname(folder)
        return None

    return owner


def template_key(name: str) -> str:
    """A demangled name without its template arguments and parameters: every instance of one
    template has the same key."""
    key = strip_templates(name)
    cut = key.find("(")
    key = key[:cut] if cut >= 0 else key
    # A function template's name starts with its return type, which differs by instance.
    words = key.split(" ")
    if len(words) >= 2 and words[-2].endswith("operator"):
        return " ".join(words[-2:])
    return words[-1]


def strip_templates(name: str) -> str:
    name = re.sub(r"operator(<=>|<<=|>>=|<<|>>|<=|>=|->\*?|<|>)", lambda m: "operator" + "@" * len(m.group(1)), name)
    out, depth = [], 0
    for char in name:
        if char == "<":
            depth += 1
        elif char == ">" and depth:
            depth -= 1
        elif not depth:
            out.append(char)
    return "".join(out)


def generated_member(name: str) -> bool:
    """A class's default, copy or move constructor, its destructor, its copy or move
    assignment or its comparison with its own kind: the compiler writes these for a header's
    class, or they are declared defaulted, and a test's copy or comparison makes them."""
    match = re.fullmatch(r"(?P<cls>.+)::(?P<member>~?[^:(]+)\((?P<args>.*)\)(?P<const> const)?", strip_templates(name))
    if not match:
        return False
    cls, member, args = match.group("cls"), match.group("member"), match.group("args")
    own = cls.rsplit("::", 1)[-1]
    copies = (f"{cls} const&", f"{cls}&&")
    if member == own:
        return args in ("",) + copies
    if member == "~" + own:
        return args == ""
    if member == "operator=":
        return args in copies
    if member in ("operator==", "operator!=", "operator@@@"):
        return args == copies[0]
    return False


def defined_functions(objects: list[str]) -> dict[str, list[tuple[str, ...]]]:
    """Per object, its global functions, aliases grouped by their place."""
    out = subprocess.run(["nm", "-A", "-P", "--defined-only", *objects], capture_output=True, text=True).stdout
    places = collections.defaultdict(lambda: collections.defaultdict(list))
    for line in out.splitlines():
        head, _, rest = line.rpartition(": ")
        parts = rest.split()
        if len(parts) >= 3 and parts[1] == "T":
            places[head][parts[2]].append(parts[0])
    return {obj: [tuple(names) for names in by_place.values()] for obj, by_place in places.items()}


def referenced_symbols(objects: list[str]) -> set[str]:
    """Every symbol a relocation names, outside debug information and unwind tables."""
    out = subprocess.run(["readelf", "-rW", *objects], capture_output=True, text=True).stdout
    names, skip = set(), False
    for line in out.splitlines():
        if line.startswith("Relocation section"):
            skip = ".debug" in line or "eh_frame" in line
            continue
        parts = line.split()
        if not skip and len(parts) >= 5 and re.fullmatch(r"[0-9a-f]+", parts[0]):
            names.add(parts[4].split("@")[0])
    return names


def inlined_functions(objects: list[str]) -> set[str]:
    """The functions that the objects' debug information says were inlined into them: an
    inline function the program calls only inlined leaves it no relocation."""
    return set().union(*(inlined_into(obj).keys() for obj in objects))


def inlined_with_files(objects: list[str]) -> list[tuple[str, str]]:
    """(mangled name, the file that declares it), for each function inlined into the objects."""
    return [(name, place) for obj in objects for name, place in inlined_into(obj).items() if place]


def line_files(obj: str) -> dict[str, dict[int, str]]:
    """Per line table (by its offset), its files by their numbers."""
    out = subprocess.run(["readelf", "--debug-dump=rawline", "-W", obj], capture_output=True, text=True).stdout
    tables, offset, dirs, files, section = {}, None, {}, None, None
    for line in out.splitlines():
        head = re.match(r"\s*Offset:\s+(0x[0-9a-f]+|\d+)\s*$", line)
        if head:
            offset, dirs, files = int(head.group(1), 0), {}, {}
            tables[offset] = files
            continue
        if "The Directory Table" in line:
            section = "dirs"
            continue
        if "The File Name Table" in line:
            section = "files"
            continue
        if not line.strip() or "Line Number Statements" in line:
            section = None
            continue
        entry = re.match(r"\s*(\d+)\s+(.*)$", line)
        if not entry or section is None or files is None:
            continue
        number, rest = int(entry.group(1)), entry.group(2)
        name = rest.rsplit(": ", 1)[-1].strip() if ": " in rest else rest.split("\t")[-1].strip()
        if section == "dirs":
            dirs[number] = name
        else:
            folder = re.match(r"\(udata\)\s+(\d+)", rest)
            base = dirs.get(int(folder.group(1)), "") if folder else ""
            path = name if name.startswith("/") else os.path.join(base, name)
            # A relative folder is the compilation's, the table's first.
            files[number] = path if path.startswith("/") else os.path.join(dirs.get(0, ""), path)
    return tables


def inlined_into(obj: str) -> dict[str, str | None]:
    # One object at a time: the places the entries name are an object's own.
    out = subprocess.run(["readelf", "--debug-dump=info", "-W", obj], capture_output=True, text=True).stdout
    tables = None
    files: dict[int, str] = {}
    linkage, inlined = {}, []
    place, name, spec, inline, decl = None, None, None, False, None

    def close():
        if place is not None:
            if name:
                linkage[place] = name
            elif spec:
                linkage[place] = spec
            if inline:
                inlined.append((name or spec, files.get(decl) if decl is not None else None))

    for line in out.splitlines():
        die = re.match(r"\s*<\d+><([0-9a-f]+)>:", line)
        if die:
            close()
            place, name, spec, inline, decl = die.group(1), None, None, False, None
        elif line.startswith("Contents of") or line.startswith("  Compilation Unit"):
            close()
            place = None
        elif "DW_AT_stmt_list" in line:
            if tables is None:
                tables = line_files(obj)
            value = re.search(r"(0x[0-9a-f]+|\d+)\s*$", line)
            files = tables.get(int(value.group(1), 0), {}) if value else {}
        elif "DW_AT_linkage_name" in line or "DW_AT_MIPS_linkage_name" in line:
            name = line.rsplit(": ", 1)[-1].strip()
        elif "DW_AT_specification" in line or "DW_AT_abstract_origin" in line:
            ref = re.search(r"<0x([0-9a-f]+)>", line)
            spec = ref.group(1) if ref else spec
        elif "DW_AT_decl_file" in line:
            number = re.search(r"(\d+)\s*$", line)
            decl = int(number.group(1)) if number else None
        elif "DW_AT_inline" in line:
            inline = bool(re.search(r"\((declared as inline and )?inlined\)", line))
    close()
    found: dict[str, str | None] = {}
    for item, path in inlined:
        # A member's abstract body may name its declaration, which holds the linkage name.
        for _ in range(3):
            if item is None or item.startswith("_Z"):
                break
            item = linkage.get(item)
        if item and (item not in found or found[item] is None):
            found[item] = path
    return found


def chunks(items: list[str]):
    return [items[k : k + CHUNK] for k in range(0, len(items), CHUNK)]


def demangle(names: list[str]) -> list[str]:
    return subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.splitlines()


def uncalled(build: Path, namespace: str) -> list[tuple[str, str, bool]]:
    """(target, function, whether a test calls it), for the program's functions it never calls."""
    kinds = read_kinds(build)
    program = {t for t in closure(read_graph(build), PROGRAMS) if kinds.get(t) == "product"}
    objects = objects_by_target(build)
    product_objects = [o for t, objs in objects.items() if kinds.get(t) == "product" for o in objs]
    test_objects = [o for t, objs in objects.items() if kinds.get(t) == "test" for o in objs]
    program_objects = {o: t for t in program for o in objects.get(t, [])}
    with ThreadPoolExecutor(os.cpu_count() or 4) as pool:
        defined = {}
        for part in pool.map(defined_functions, chunks(sorted(program_objects))):
            defined.update(part)
        by_product = set().union(*pool.map(referenced_symbols, chunks(product_objects)))
        by_tests = set().union(*pool.map(referenced_symbols, chunks(test_objects)))
        by_product |= set().union(*pool.map(inlined_functions, chunks(product_objects)))
        weak = [found for part in pool.map(weak_functions, chunks(test_objects)) for found in part]
        # A test's small call into a header is often inlined, and leaves no weak symbol.
        weak += [found for part in pool.map(inlined_with_files, chunks(test_objects)) for found in part]
    found = []
    for obj, functions in defined.items():
        for aliases in functions:
            if "main" in aliases or any(name in by_product for name in aliases):
                continue
            found.append((program_objects[obj], aliases[0], any(name in by_tests for name in aliases)))
    names = demangle([name for _, name, _ in found])
    result = {(target, name, tested) for (target, _, tested), name in zip(found, names) if name.startswith(namespace)}
    owner = header_owners(build, program)
    headers = {}
    for mangled, place in weak:
        if mangled not in by_product and mangled not in headers:
            target = owner(place)
            if target:
                headers[mangled] = target
    if headers:
        weak_names = dict(zip(headers, demangle(list(headers))))
        # Functions only: a constant a test reads is folded into the program's code. What is
        # local to a function (its lambdas, its statics) goes with that function.
        wanted = {
            m: n
            for m, n in weak_names.items()
            if template_key(n).startswith(namespace) and "(" in n and ")::" not in n and not generated_member(n)
        }
        # By name: a constructor's or destructor's forms (complete, base) are one function.
        outer = namespace.split("::")[0]
        called = set(demangle(sorted(n for n in by_product if f"{len(outer)}{outer}" in n)))
        instances = {template_key(n) for n in called if "<" in n}
        for mangled, name in wanted.items():
            if name in called or ("<" in name and template_key(name) in instances):
                continue
            result.add((headers[mangled], name, True))
    return sorted(result)


def line_of(target: str, name: str) -> str:
    return f"{target}: {name}"


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--known", type=Path, help="the functions still tolerated, one \"target: name\" a line")
    parser.add_argument("--namespace", default="korvane::", help="only functions whose names start so")
    args = parser.parse_args()
    found = uncalled(args.build, args.namespace)
    known = set()
    if args.known and args.known.exists():
        known = {l.strip() for l in args.known.read_text().splitlines() if l.strip() and not l.startswith("#")}
    lines = {line_of(t, n) for t, n, _ in found}
    failures = 0
    for target, name, tested in found:
        if line_of(target, name) in known:
            continue
        failures += 1
        who = "only tests call it" if tested else "nothing calls it"
        print(f"{line_of(target, name)}  ({who}: let the program call it, move it behind a testing/ seam, or drop it)")
    for stale in sorted(known - lines):
        failures += 1
        print(f"{stale}  (on the known list, but the program calls it now or it is gone: take it off the list)")
    if failures:
        print(f"{failures} program functions the program never calls", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
