#!/usr/bin/env python3
"""Prints the graph of includes between the program's folders and checks it.

Fails (exit status 1) when the folders include each other in a circle, or when the layers below
the host (content/, engine/, feeds/) call gsHost(). A folder is a top-level folder of the source
tree; engine/api and moderation/match count as folders of their own, since they are libraries of
their own.
"""
import argparse
import pathlib
import re
import sys

# Folders that hold libraries of their own inside another library's folder.
SUB_FOLDERS = ("engine/api", "moderation/match")
# Folders whose files are not part of the program's libraries.
SKIPPED = {"build", "tests", "bench", "fuzz", "soak", "docs", "demo", "packaging", "cmake", "tools"}
# The layers that must get their services handed to them instead of looking up the host.
NO_HOST_LOOKUP = ("content", "engine", "feeds")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
HOST_CALL = re.compile(r"\bgsHost\s*\(\s*\)")
LINE_COMMENT = re.compile(r"//[^\n]*")


def folder_of(path):
    text = path.as_posix()
    for sub in SUB_FOLDERS:
        if text == sub or text.startswith(sub + "/"):
            return sub
    return text.split("/", 1)[0]


def sources(root):
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        relative = path.relative_to(root)
        if len(relative.parts) < 2 or relative.parts[0] in SKIPPED or relative.parts[0].startswith("."):
            continue
        yield relative, path.read_text(encoding="utf-8", errors="replace")


def build_graph(root):
    folders = {p.name for p in root.iterdir() if p.is_dir()} | set(SUB_FOLDERS)
    edges = {}
    host_calls = {}
    for relative, text in sources(root):
        source_folder = folder_of(relative)
        for header in INCLUDE.findall(text):
            target = folder_of(pathlib.PurePosixPath(header))
            if "/" not in header or target == source_folder or target not in folders:
                continue
            edges.setdefault(source_folder, {}).setdefault(target, 0)
            edges[source_folder][target] += 1
        if source_folder in NO_HOST_LOOKUP:
            count = len(HOST_CALL.findall(LINE_COMMENT.sub("", text)))
            if count:
                host_calls[relative.as_posix()] = count
    return edges, host_calls


def find_circle(edges):
    """One circle of folders as a list (first == last), or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for target in sorted(edges.get(node, {})):
            if state.get(target) == "open":
                return stack[stack.index(target):] + [target]
            if target not in state:
                found = visit(target)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", nargs="?", default=pathlib.Path(__file__).resolve().parent.parent,
                        type=pathlib.Path, help="the source tree (default: this project)")
    root = parser.parse_args().root.resolve()
    edges, host_calls = build_graph(root)

    print("Includes between folders (folder -> folder: includes):")
    for source in sorted(edges):
        for target, count in sorted(edges[source].items()):
            print(f"  {source} -> {target}: {count}")
    total_calls = sum(host_calls.values())
    print(f"gsHost() calls in {', '.join(f + '/' for f in NO_HOST_LOOKUP)}: {total_calls}")
    for name, count in sorted(host_calls.items()):
        print(f"  {name}: {count}")

    failed = False
    circle = find_circle(edges)
    if circle:
        print("A circle between folders: " + " -> ".join(circle), file=sys.stderr)
        failed = True
    if total_calls:
        print("The layers below the host look it up instead of being handed their services.", file=sys.stderr)
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
