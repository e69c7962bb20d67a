#!/usr/bin/env python3
"""Runs a test command in a mount namespace of its own:

    run-private-mounts.py [--or-host] COMMAND [ARGUMENTS...]

The namespace starts as a private copy of the machine's mounts, without the ones that are
not the system's own: whatever is mounted below /tmp, /media, /mnt or /run/media, and every
FUSE, FAT or exFAT volume (a camera card in the reader, another job's card images). Mounts
made on the machine later never reach it, and mounts the test makes never leave it, so the
program's volume watchers see only the cards the test made. When the command ends, what it
left mounted is detached, so that no FUSE driver or loop device stays held by a test.

Making the namespace needs root (CAP_SYS_ADMIN) and unshare(1). Where it cannot be made the
test is reported to CTest as skipped, unless --or-host is given: then the command runs with
the machine's own mounts (for tests that only make mounts of their own, which need root too).
"""

import ctypes
import os
import signal
import subprocess
import sys

INSIDE_VARIABLE = "VARNESK_PRIVATE_MOUNTS_INSIDE"
FOREIGN_PREFIXES = ("/tmp/", "/media/", "/mnt/", "/run/media/")
FOREIGN_TYPES = ("vfat", "msdos", "exfat", "fuseblk", "fuse")
# FUSE file systems that are the system's own views, not volumes.
SYSTEM_FUSE_TYPES = ("fuse.lxcfs", "fuse.gvfsd-fuse", "fuse.portal")
MNT_DETACH = 2


def unescape(field):
    """Mount table fields escape space, tab, newline and backslash as \\ooo."""
    out = bytearray()
    i = 0
    while i < len(field):
        digits = field[i + 1:i + 4]
        if field[i:i + 1] == b"\\" and len(digits) == 3 and all(48 <= d <= 55 for d in digits):
            out.append(int(digits, 8))
            i += 4
        else:
            out += field[i:i + 1]
            i += 1
    return bytes(out)


def read_mounts():
    """(mount id, mount point, file system type) of every mount this namespace sees."""
    mounts = []
    with open("/proc/self/mountinfo", "rb") as table:
        for line in table:
            fields = line.split()
            if b"-" not in fields[6:]:
                continue
            separator = fields.index(b"-", 6)
            mounts.append((int(fields[0]), unescape(fields[4]), fields[separator + 1].decode()))
    return mounts


def is_foreign(mount_point, fs_type):
    if mount_point == b"/":
        return False
    if fs_type in SYSTEM_FUSE_TYPES:
        return False
    if fs_type in FOREIGN_TYPES or fs_type.startswith("fuse."):
        return True
    path = mount_point.decode(errors="surrogateescape") + "/"
    return any(path.startswith(prefix) and path != prefix for prefix in FOREIGN_PREFIXES)


def detach(mount_points):
    libc = ctypes.CDLL(None, use_errno=True)
    # Deepest first, so that a mount on top of another goes before the one below.
    for mount_point in sorted(set(mount_points), key=lambda p: p.count(b"/"), reverse=True):
        if libc.umount2(mount_point, MNT_DETACH) != 0:
            error = ctypes.get_errno()
            print("run-private-mounts: cannot detach %s: %s"
                  % (mount_point.decode(errors="replace"), os.strerror(error)), file=sys.stderr)


def run_inside(command):
    detach([point for _, point, fs_type in read_mounts() if is_foreign(point, fs_type)])
    before = {mount_id for mount_id, _, _ in read_mounts()}
    environment = {name: value for name, value in os.environ.items() if name != INSIDE_VARIABLE}
    child = subprocess.Popen(command, env=environment)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, lambda received, _frame: child.send_signal(received))
    status = child.wait()
    detach([point for mount_id, point, _ in read_mounts() if mount_id not in before])
    return status if status >= 0 else 128 - status


def namespace_available():
    try:
        return subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    except OSError:
        return False


def main():
    arguments = sys.argv[1:]
    or_host = bool(arguments) and arguments[0] == "--or-host"
    if or_host:
        arguments = arguments[1:]
    if not arguments:
        print(__doc__, file=sys.stderr)
        return 2
    if os.environ.get(INSIDE_VARIABLE) == "1":
        return run_inside(arguments)
    if namespace_available():
        environment = dict(os.environ, **{INSIDE_VARIABLE: "1"})
        os.execvpe("unshare", ["unshare", "--mount", "--propagation", "private",
                               sys.executable, os.path.abspath(__file__)] + arguments, environment)
    if or_host:
        print("run-private-mounts: no private mount namespace here; running with the machine's mounts",
              file=sys.stderr)
        os.execvp(arguments[0], arguments)
    # The pattern CTest reads as a skipped test (see varnesk_test).
    print("SKIP   : run_private_mounts::initTestCase() needs a private mount namespace "
          "(root and unshare): it would see every card mounted on this machine")
    return 0


if __name__ == "__main__":
    sys.exit(main())
