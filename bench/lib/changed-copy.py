#!/usr/bin/env python3
"""Copies a tree with some of its files changed, for measuring comparisons of two scans.

    changed-copy.py SOURCE DEST [--grow 5] [--remove 1] [--add 1] [--seed 1]

DEST gets SOURCE's folders and files (files as hard links, so the copy costs no space), then
--grow percent of the files are replaced by longer ones (sparse: a length, no data), --remove
percent are deleted, and --add percent new files are made beside random existing ones.
"""
import argparse
import os
import random


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("dest")
    parser.add_argument("--grow", type=float, default=5)
    parser.add_argument("--remove", type=float, default=1)
    parser.add_argument("--add", type=float, default=1)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    files = []
    for folder, dirs, names in os.walk(args.source):
        target = os.path.join(args.dest, os.path.relpath(folder, args.source))
        os.makedirs(target, exist_ok=True)
        # Links to folders are listed among the folders: copied as links, not walked.
        for name in [name for name in dirs if os.path.islink(os.path.join(folder, name))]:
            os.symlink(os.readlink(os.path.join(folder, name)), os.path.join(target, name))
            dirs.remove(name)
        for name in names:
            source = os.path.join(folder, name)
            if os.path.islink(source):
                os.symlink(os.readlink(source), os.path.join(target, name))
                continue
            os.link(source, os.path.join(target, name))
            files.append(os.path.join(target, name))
    rng.shuffle(files)
    grow = int(len(files) * args.grow / 100)
    remove = int(len(files) * args.remove / 100)
    add = int(len(files) * args.add / 100)
    for path in files[:grow]:
        length = os.path.getsize(path) + rng.randint(1, 1 << 20)
        os.unlink(path)  # a new file: the hard link to the source stays untouched
        with open(path, "wb") as out:
            out.truncate(length)
    for path in files[grow:grow + remove]:
        os.unlink(path)
    for i, path in enumerate(files[grow + remove:grow + remove + add]):
        with open(os.path.join(os.path.dirname(path), f"added-{i}.bin"), "wb") as out:
            out.truncate(rng.randint(1, 1 << 16))
    print(f"{len(files)} files: {grow} grown, {remove} removed, {add} added")


if __name__ == "__main__":
    main()
