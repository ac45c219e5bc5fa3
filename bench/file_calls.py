"""Counts, in strace logs of sleuther visits, the calls on game files that
follow each key from the caller, up to the next key (so the screen the key
leads to is counted with it), and prints them as a table per kind of key
beside the goal for a shared mount (each call there is at least one round
trip to the file server). A key's kind is told by what the door answers to
it, since the same letter means other things at other prompts."""
import collections
import re
import sys

CALL = re.compile(r'^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)')
ON_DESCRIPTOR = {'close', 'fcntl', 'pread64', 'pwrite64', 'fsync', 'ftruncate', 'fallocate', 'getdents64', 'sync_file_range'}
ON_NAME = {'rename', 'unlink', 'link'}


# What the door answers to each kind of key, first match wins.
ANSWERS = [
    ('move', 'Moving '),
    ('inventory', 'You are lugging around'),
    ('inventory', 'You are carrying nothing'),
    ('take, nothing there', 'There are no weapons in this area!'),
    ('take, a weapon', 'is in your possession!'),
    ('drop, refused', 'There is already a weapon here'),
    ('drop, refused', "You don't have a weapon"),
    ('drop, a weapon', 'You have dropped the'),
]


def count(path, per_key):
    files = {}  # descriptor -> name, for files in the game directory
    others = set()  # descriptors of other files (libraries, the time zone)
    key, calls, kind = None, 0, None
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
                if kind is not None:
                    per_key[kind].append(calls)
                key = re.search(r'"((?:[^"\\]|\\.)*)"', args).group(1)
                calls, kind = 0, None
        elif call == 'write':
            if fd in files or fd in others or key is None or kind is not None:
                continue
            for name, answer in ANSWERS:
                if answer in args:
                    kind = name
                    break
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
    if kind is not None:
        per_key[kind].append(calls)


KINDS = ['move', 'inventory', 'take, nothing there', 'take, a weapon', 'drop, refused', 'drop, a weapon']
GOAL = 4  # file round trips a key, for a move or a take


def main():
    per_key = collections.defaultdict(list)
    for path in sys.argv[1:]:
        count(path, per_key)
    print(f"| key | keys seen | file calls: min | median | max | goal: at most {GOAL} (median) |")
    print(f"|--|--|--|--|--|--|")
    for name in KINDS:
        counts = sorted(per_key[name])
        if not counts:
            continue
        median = counts[len(counts) // 2]
        goal = ('met' if median <= GOAL else 'missed') if name.startswith(('move', 'take')) else ''
        print(f"| {name} | {len(counts)} | {counts[0]} | {median} | {counts[-1]} | {goal} |")
    print(f"goal for a move or a take on a shared mount: at most {GOAL} round trips a key")


if __name__ == '__main__':
    main()
