"""Counts, in strace logs of sleuther visits, the calls on game files that
follow each key from the caller, up to the next key, and prints them as a
table per kind of key beside the goal for a shared mount (each call there
is at least one round trip to the file server)."""
import collections
import re
import sys

CALL = re.compile(r'^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)')
ON_DESCRIPTOR = {'close', 'fcntl', 'pread64', 'pwrite64', 'fsync', 'ftruncate', 'fallocate', 'getdents64', 'sync_file_range'}
ON_NAME = {'rename', 'unlink', 'link'}


def count(path, per_key):
    files = {}  # descriptor -> name, for files in the game directory
    others = set()  # descriptors of other files (libraries, the time zone)
    key, calls, renamed = None, 0, False
    for line in open(path, errors='replace'):
        m = CALL.match(line)
        if not m:
            continue
        call, args, result = m.group(1), m.group(2), int(m.group(3))
        first = args.split(',')[0]
        fd = int(first) if first.lstrip('-').isdigit() else None
        if call == 'openat':
            name = re.search(r'"([^"]*)"', args).group(1)
            if name.startswith('/'):
                # Not the game directory; the caller's terminal is read for keys.
                if result >= 0 and not name.startswith('/dev/'):
                    others.add(result)
                continue
            others.discard(result)
            if result >= 0:
                files[result] = name
            calls += key is not None
        elif call == 'read':
            if fd in others:
                continue
            if fd in files:
                calls += key is not None
            elif result > 0:  # a key (or a line) from the caller
                if key is not None:
                    per_key[(key, renamed)].append(calls)
                key = re.search(r'"((?:[^"\\]|\\.)*)"', args).group(1)
                calls, renamed = 0, False
        elif call == 'newfstatat':
            if 'AT_FDCWD, "/' not in args and (fd in files or 'AT_FDCWD' in args):
                calls += key is not None
        elif call in ON_DESCRIPTOR:
            if call == 'close':
                others.discard(fd)
            if fd in files:
                calls += key is not None
                if call == 'close':
                    del files[fd]
        elif call in ON_NAME:
            calls += key is not None
            renamed = renamed or call == 'rename'
    if key is not None:
        per_key[(key, renamed)].append(calls)


# The kinds of key, told apart by whether the key replaced a file.
KINDS = [
    ('move', 'NSEW', False),
    ('inventory', 'I', False),
    ('take, nothing there', 'T', False),
    ('take, a weapon', 'T', True),
    ('drop, refused', 'Dd', False),
    ('drop, a weapon', 'Dd', True),
    ('list of players', 'L', False),
]
GOAL = 4  # file round trips a key, for a move or a take


def main():
    per_key = collections.defaultdict(list)
    for path in sys.argv[1:]:
        count(path, per_key)
    print(f"| key | keys seen | file calls: min | median | max |")
    print(f"|--|--|--|--|--|")
    for name, keys, renamed in KINDS:
        counts = sorted(c for (key, r), cs in per_key.items() if key in keys and r == renamed for c in cs)
        if not counts:
            continue
        print(f"| {name} | {len(counts)} | {counts[0]} | {counts[len(counts) // 2]} | {counts[-1]} |")
    print(f"goal for a move or a take on a shared mount: at most {GOAL} round trips a key")


if __name__ == '__main__':
    main()
