#!/usr/bin/env python3
"""Soak test: directory scans of a data directory that another thread keeps
changing (adds, deletes, renames, rewrites, truncations, folder moves).

Every run is checked: it ends by itself (no hang) without a signal (no
crash), with exit 0 or 3, and its run record names every database that
existed unchanged for the whole run, either as read or with its error.

Usage: tools/soak_scan.py [--minutes 30] [--build build] [--work DIR]
Not part of the test suite: run it by hand, for as long as you like.
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

RUN_TIMEOUT_SECONDS = 300


class ChangeLog:
    """What the changer did: each change with the paths it touched (a folder
    stands for everything below it) and when it began and ended."""

    def __init__(self):
        self.lock = threading.Lock()
        self.changes = []  # (began, ended, [paths relative to the data dir])
        self.count = 0

    def record(self, began, ended, paths):
        with self.lock:
            self.changes.append((began, ended, paths))
            self.count += 1

    def touched(self, path, since, until):
        with self.lock:
            changes = list(self.changes)
        for began, ended, paths in changes:
            if ended < since or began > until:
                continue
            for p in paths:
                if path == p or path.startswith(p.rstrip("/") + "/"):
                    return True
        return False

    def forget_before(self, moment):
        with self.lock:
            self.changes = [c for c in self.changes if c[1] >= moment]


def sparse_copy(source, target):
    """The generated databases are mostly holes where the attachments'
    contents would be: a plain copy would write all of them out."""
    subprocess.run(["cp", "--sparse=always", source, target], check=True,
                   capture_output=True)


def databases_below(data):
    found = set()
    for folder, _, files in os.walk(data):
        for name in files:
            if name.endswith(".qdx"):
                found.add(os.path.relpath(os.path.join(folder, name), data))
    return found


class Changer(threading.Thread):
    """Changes the data directory at random until stopped."""

    def __init__(self, data, pool, log, seed):
        super().__init__(daemon=True)
        self.data, self.pool, self.log = data, pool, log
        self.random = random.Random(seed)
        self.stopping = threading.Event()
        self.serial = 0

    def pick_database(self):
        found = sorted(databases_below(self.data))
        return self.random.choice(found) if found else None

    def pick_folder(self):
        folders = [os.path.relpath(f, self.data) for f, _, _ in os.walk(self.data)]
        folders = [f for f in folders if f != "."]
        return self.random.choice(folders) if folders else None

    def change(self):
        self.serial += 1
        kind = self.random.choice(
            ["add", "add", "delete", "rename", "rewrite", "truncate", "move"])
        began = time.monotonic()
        touched = []
        try:
            if kind == "add":
                source = self.random.choice(self.pool)
                folder = self.pick_folder() or "."
                target = os.path.join(folder, "new%d.qdx" % self.serial)
                sparse_copy(source, os.path.join(self.data, target))
                touched = [os.path.normpath(target)]
            elif kind == "move":
                folder = self.pick_folder()
                if folder is None:
                    return
                target = "moved%d" % self.serial
                os.rename(os.path.join(self.data, folder), os.path.join(self.data, target))
                touched = [folder, target]
            else:
                victim = self.pick_database()
                if victim is None:
                    return
                path = os.path.join(self.data, victim)
                touched = [victim]
                if kind == "delete":
                    os.remove(path)
                elif kind == "rename":
                    target = os.path.join(os.path.dirname(victim), "renamed%d.qdx" % self.serial)
                    os.rename(path, os.path.join(self.data, target))
                    touched.append(target)
                elif kind == "rewrite":
                    sparse_copy(self.random.choice(self.pool), path)
                elif kind == "truncate":
                    os.truncate(path, os.path.getsize(path) // 2)
        except (OSError, subprocess.CalledProcessError):
            pass  # another change got there first: still logged below
        finally:
            if touched:
                self.log.record(began, time.monotonic(), touched)

    def run(self):
        while not self.stopping.is_set():
            self.change()
            time.sleep(self.random.uniform(0.0, 0.02))


def check_run(xaroest, work, data, log, number):
    """One scan; returns a list of what was wrong with it."""
    record = os.path.join(work, "run.json")
    if os.path.exists(record):
        os.remove(record)
    before = databases_below(data)
    began = time.monotonic()
    env = dict(os.environ, KAVEL_DATA=data, KAVEL_LOG=os.path.join(work, "server.log"),
               XAROEST_PROGRESS="0")
    try:
        result = subprocess.run([xaroest, "-Z", "-q", "-j", record], cwd=work, env=env,
                                capture_output=True, timeout=RUN_TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return ["run %d: no end after %d s" % (number, RUN_TIMEOUT_SECONDS)]
    ended = time.monotonic()
    problems = []
    if result.returncode < 0:
        problems.append("run %d: killed by signal %d" % (number, -result.returncode))
    elif result.returncode not in (0, 3):
        problems.append("run %d: exit %d" % (number, result.returncode))
    try:
        with open(record, encoding="utf-8") as f:
            named = {d["path"] for d in json.load(f)["databases"]}
    except (OSError, ValueError, KeyError, TypeError) as error:
        problems.append("run %d: no usable run record (%s)" % (number, error))
        named = set()
    for path in sorted(before):
        if log.touched(path, began - 1.0, ended) or path in named:
            continue
        problems.append("run %d: %s existed unchanged but is not in the report" % (number, path))
    if problems:
        with open(os.path.join(work, "failed-run-%d.txt" % number), "wb") as f:
            f.write(result.stdout + b"\n--- stderr\n" + result.stderr)
        for problem in problems:
            print(problem, flush=True)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--build", default="build")
    parser.add_argument("--work", default=None)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    xaroest = os.path.abspath(os.path.join(args.build, "entry", "xaroest"))
    qdxtool = os.path.abspath(os.path.join(args.build, "tools", "qdxtool", "qdxtool"))
    for tool in (xaroest, qdxtool):
        if not os.access(tool, os.X_OK):
            sys.exit("%s is not built" % tool)
    work = args.work or tempfile.mkdtemp(prefix="xaroest-soak-")
    data = os.path.join(work, "data")
    pool_dir = os.path.join(work, "pool")
    for folder in (data, pool_dir):
        shutil.rmtree(folder, ignore_errors=True)
    generate = ["generate", "--seed", str(args.seed), "--databases", "300",
                "--attachments", "30000"]
    subprocess.run([qdxtool] + generate + ["--out", data], check=True, capture_output=True)
    subprocess.run([qdxtool] + generate + ["--out", pool_dir], check=True, capture_output=True)
    pool = [os.path.join(pool_dir, p) for p in sorted(databases_below(pool_dir))]

    log = ChangeLog()
    changer = Changer(data, pool, log, args.seed)
    changer.start()
    deadline = time.monotonic() + args.minutes * 60
    runs = 0
    problems = []
    while time.monotonic() < deadline:
        runs += 1
        problems += check_run(xaroest, work, data, log, runs)
        log.forget_before(time.monotonic() - RUN_TIMEOUT_SECONDS - 10)
    changer.stopping.set()
    changer.join()
    print("soak: %d runs, %d changes in %.0f minutes, %d problems (work folder %s)" %
          (runs, log.count, args.minutes, len(problems), work))
    for problem in problems[:50]:
        print("  " + problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
