#!/usr/bin/env python3
"""Checks that tools/install-deps.sh installs everything a build reads.

    tools/check-install-list.py BUILD_DIR [--without PACKAGE]...

Takes every file the configured and built BUILD_DIR reads from the system:
the programs and libraries of its link lines (every link.txt, `-lNAME`
resolved as the compiler's linker would), the headers its compilers read
(their dependency files, *.d and compiler_depend.make) and the CMake files
CMake read while configuring (CMAKE_MAKEFILE_DEPENDS). Each must belong to
a Debian package that the install list brings, directly or as a dependency
(apt-cache depends --recurse), or to the packages every Debian system has
(Essential or Priority required, and make and git, which the user brings to
run the two commands). The list is that of the build's mode
(`install-deps.sh --list`, with --bench or --fuzz when the build has the
benchmarks or the fuzzers).

Prints one line for each package missing from the list, naming the first
file of it that the build reads, and exits 1; exits 0 with a summary line
when nothing is missing. --without drops a package from the list, to show
what the check says on a list without it.
"""
import argparse
import os
import re
import subprocess
import sys
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parent.parent
INSTALL_DEPS = SOURCE_DIR / "tools" / "install-deps.sh"
# What a user has before `make test`: a Debian system, and make and git to
# fetch the sources and run the two commands.
USER_BRINGS = {"make", "git"}


def run(args, check=True):
    result = subprocess.run(args, capture_output=True, text=True)
    if check and result.returncode != 0:
        sys.exit(f"check-install-list: {' '.join(args[:3])} failed: {result.stderr.strip()}")
    return result


def read_cache(build):
    cache = {}
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        m = re.match(r"^([A-Za-z0-9_.-]+):[A-Z]+=(.*)$", line)
        if m:
            cache[m.group(1)] = m.group(2)
    return cache


# --- The files the build reads -----------------------------------------------

def cmake_files(build):
    text = (build / "CMakeFiles" / "Makefile.cmake").read_text()
    block = re.search(r"set\(CMAKE_MAKEFILE_DEPENDS(.*?)\)", text, re.S)
    return re.findall(r'"([^"]+)"', block.group(1)) if block else []


def resolve_library(name, compiler, search_dirs):
    """The file that -lNAME links: the shared library first, as ld takes it."""
    for suffix in (".so", ".a"):
        for folder in search_dirs:
            candidate = Path(folder) / f"lib{name}{suffix}"
            if candidate.exists():
                return str(candidate)
        found = run([compiler, f"-print-file-name=lib{name}{suffix}"]).stdout.strip()
        if os.path.isabs(found):
            return found
    return None


def target_dirs(build):
    """The folders of this build's own targets; builds that tests make
    inside the build folder have targets of their own, not read here."""
    listed = (build / "CMakeFiles" / "TargetDirectories.txt").read_text().split()
    return [Path(d) for d in listed if Path(d).is_dir()]


def link_files(build, unresolved):
    files = []
    for link in (d / "link.txt" for d in target_dirs(build)):
        if not link.exists():
            continue
        tokens = link.read_text().split()
        if not tokens:
            continue
        compiler = tokens[0]
        search_dirs = [t[2:] for t in tokens if t.startswith("-L")]
        for token in tokens:
            if token.startswith("-l") and len(token) > 2:
                found = resolve_library(token[2:], compiler, search_dirs)
                if found:
                    files.append(found)
                else:
                    unresolved.add(f"{token} (in {link.relative_to(build)})")
            elif token.startswith("/"):
                files.append(token)
    return files


def dependency_files(build):
    files = []
    for pattern in ("*.d", "compiler_depend.make"):
        for depfile in (f for d in target_dirs(build) for f in d.rglob(pattern)):
            for token in depfile.read_text(errors="replace").split():
                token = token.rstrip(":")
                if token.startswith("/"):
                    files.append(token)
    return files


def system_files(build, cache, unresolved):
    inside = [Path(cache.get("CMAKE_HOME_DIRECTORY", SOURCE_DIR)).resolve(), build.resolve()]
    wanted = set()
    for f in cmake_files(build) + link_files(build, unresolved) + dependency_files(build):
        path = Path(os.path.normpath(f))
        resolved = path.resolve()
        if any(resolved.is_relative_to(d) or path.is_relative_to(d) for d in inside):
            continue
        if path.exists():
            wanted.add(str(path))
    return sorted(wanted)


# --- Which packages own them ---------------------------------------------------

def owners(paths):
    """Maps each of the paths that dpkg knows to the packages owning it."""
    found = {}
    if not paths:
        return found
    result = run(["dpkg-query", "-S", *paths], check=False)
    for line in result.stdout.splitlines():
        if line.startswith("diversion "):
            continue
        packages, sep, path = line.partition(": ")
        if sep:
            found[path] = {p.split(":")[0] for p in packages.split(", ")}
    return found


def aliases(path):
    """Other names of a path on a system with /bin, /lib, /sbin merged into /usr."""
    for top in ("/bin/", "/sbin/", "/lib/", "/lib64/"):
        if path.startswith("/usr" + top):
            yield path[len("/usr"):]
        elif path.startswith(top):
            yield "/usr" + path
    real = os.path.realpath(path)
    if real != path:
        yield real


def file_packages(paths):
    """Maps every path to its packages; an empty set for a path no package has."""
    found = owners(paths)
    missing = [p for p in paths if p not in found]
    alias_of = {}
    for p in missing:
        for alias in aliases(p):
            alias_of.setdefault(alias, []).append(p)
    for alias, packages in owners(sorted(alias_of)).items():
        for p in alias_of[alias]:
            found.setdefault(p, packages)
    return {p: found.get(p, set()) for p in paths}


# --- What the install list brings ----------------------------------------------

def install_list(cache, without):
    args = ["bash", str(INSTALL_DEPS), "--list"]
    if cache.get("KELTA_BUILD_BENCH") == "ON":
        args.append("--bench")
    elif cache.get("KELTA_BUILD_FUZZ") == "ON":
        args.append("--fuzz")
    listed = run(args).stdout.split()
    return [p for p in listed if p not in without]


def closure(packages):
    """The packages, their dependencies and theirs, as apt would install them
    (virtual packages with every package that provides them)."""
    result = run(["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
                  "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *packages])
    return {line.strip("<>") for line in result.stdout.splitlines() if line and not line[0].isspace()}


def base_system():
    result = run(["dpkg-query", "-W", "-f=${Package}\t${Essential}\t${Priority}\n"])
    base = set(USER_BRINGS)
    for line in result.stdout.splitlines():
        name, essential, priority = (line.split("\t") + ["", ""])[:3]
        if essential == "yes" or priority == "required":
            base.add(name)
    return closure(sorted(base))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=Path)
    parser.add_argument("--without", action="append", default=[], metavar="PACKAGE")
    args = parser.parse_args()
    if not (args.build / "CMakeFiles" / "Makefile.cmake").exists():
        sys.exit(f"check-install-list: {args.build} is not a configured build folder")

    cache = read_cache(args.build)
    unresolved = set()
    files = system_files(args.build, cache, unresolved)
    packages = file_packages(files)
    listed = install_list(cache, set(args.without))
    brought = closure(listed) | base_system()

    problems = []
    for item in sorted(unresolved):
        problems.append(f"the build links {item}, which no installed file gives")
    by_package = {}
    for path, owned_by in packages.items():
        if not owned_by:
            problems.append(f"{path} belongs to no Debian package")
        elif not owned_by & brought:
            by_package.setdefault(", ".join(sorted(owned_by)), []).append(path)
    for package, paths in sorted(by_package.items()):
        more = f" (and {len(paths) - 1} more of its files)" if len(paths) > 1 else ""
        problems.append(f"{paths[0]} belongs to {package}, which tools/install-deps.sh does not "
                        f"install, directly or as a dependency{more}")

    for line in problems:
        print(f"check-install-list: {line}")
    if problems:
        return 1
    used = set().union(*packages.values()) if packages else set()
    print(f"check-install-list: the {len(files)} files the build reads from the system come from "
          f"{len(used)} packages, all installed by tools/install-deps.sh ({len(listed)} listed)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
