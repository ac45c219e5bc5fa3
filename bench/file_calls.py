"""Counts, in strace logs of sleuther visits, the calls on game files that
follow each key from the caller, up to the next key."""
import collections
import re
import sys

CALL = re.compile(r'^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)')
ON_DESCRIPTOR = {'close', 'fcntl', 'pread64', 'pwrite64', 'fsync', 'ftruncate', 'fallocate', 'getdents64', 'sync_file_range'}
ON_NAME = {'rename', 'unlink', 'link'}


def count(path, per_key):
    files = {}  # descriptor -> name, for files in the game directory
    others = set()  # descriptors of other files (libraries, the time zone)
    key, calls = None, 0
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
                    per_key[key].append(calls)
                key = re.search(r'"((?:[^"\\]|\\.)*)"', args).group(1)
                calls = 0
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
    if key is not None:
        per_key[key].append(calls)


def main():
    per_key = collections.defaultdict(list)
    for path in sys.argv[1:]:
        count(path, per_key)
    names = {'T': 'take', 'D': 'drop', 'd': 'drop', 'N': 'move', 'S': 'move', 'E': 'move', 'W': 'move',
             'I': 'inventory', 'L': 'list of players'}
    for key, counts in sorted(per_key.items(), key=lambda kv: -len(kv[1])):
        if key not in names:
            continue
        counts.sort()
        print(f"{names[key]:16} {key!r:5} {len(counts):4} keys: file calls min {counts[0]}, "
              f"median {counts[len(counts) // 2]}, max {counts[-1]}")


if __name__ == '__main__':
    main()
