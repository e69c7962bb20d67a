#!/usr/bin/env python3
"""Serves a folder through a small FUSE file system of the test's own, for reads that fail
or answer late as a failing card or a slow device would:

    fuse-folder.py SOURCE MOUNTPOINT [--delay-ms N] [--eio NAME:FROM:TO]... [--block NAME:FROM:TO]...
                   [--hang-switch FILE] [--log FILE]

Every file and folder of SOURCE is seen at MOUNTPOINT and can be read and written there.
--delay-ms N makes every operation answer after N milliseconds. --eio NAME:FROM:TO makes every
read of the file NAME (its path below SOURCE) that touches the bytes FROM to TO (TO not
included) fail with EIO; the rest of the file reads as it is. --block NAME:FROM:TO makes every read
of NAME that touches the bytes FROM to TO (TO not included) wait, as on a device that stopped answering, until the
folder is unmounted (a lazy unmount will do); the read then fails with EIO. The first blocked read
writes "blocked NAME" on a line of its own to standard output; with --block the folder is
mounted with direct_io, so that a read waits here exactly when the reading program waits. --hang-switch FILE
makes every read of every file wait in the same way from the moment FILE exists (a card that stops
answering while it is in use); the folder is mounted with direct_io then too, and the kernel keeps
no attributes or names, so that every look at a file comes here. --log FILE appends a line
"THREAD OPERATION PATH" to FILE for every operation, THREAD being the id of the calling thread
as the kernel hands it over (a thread's own id, not its process's). Runs in the foreground until
the folder is unmounted or the process is ended (SIGTERM unmounts). Writes "mounted" on a line
of its own to standard output once the folder answers. Needs root, /dev/fuse and python3-fusepy.
"""

import errno
import os
import sys
import threading
import time

try:
    from fusepy import FUSE, FuseOSError, Operations, fuse_get_context  # Debian's python3-fusepy
except ImportError:
    from fuse import FUSE, FuseOSError, Operations, fuse_get_context


class FaultyFolder(Operations):
    def __init__(self, root, mountpoint, delay_ms, failures, blocks, log_path=None, hang_switch=None):
        self.root = os.path.realpath(root)
        self.mountpoint = os.path.abspath(mountpoint)
        # path below the root -> list of (from, to) byte ranges whose reads wait until the unmount
        self.blocks = blocks
        # once this file exists, every read waits until the unmount
        self.hang_switch = hang_switch
        self.announced = set()
        self.log = open(log_path, "a", buffering=1) if log_path else None
        self.log_guard = threading.Lock()
        self.delay = delay_ms / 1000.0
        # path below the root -> list of (from, to) byte ranges whose reads fail
        self.failures = failures
        self.io_guard = threading.Lock()

    def _full(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def _wait(self):
        if self.delay > 0:
            time.sleep(self.delay)

    def __call__(self, op, *args):
        if self.log is not None:
            _, _, thread = fuse_get_context()
            path = args[0] if args and isinstance(args[0], str) else ""
            with self.log_guard:
                self.log.write("%d %s %s\n" % (thread, op, path))
        self._wait()
        return super().__call__(op, *args)

    # Reading the tree

    def getattr(self, path, fh=None):
        st = os.lstat(self._full(path))
        return {key: getattr(st, key) for key in (
            "st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime", "st_nlink", "st_size", "st_uid")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._full(path))

    def readlink(self, path):
        return os.readlink(self._full(path))

    def statfs(self, path):
        st = os.statvfs(self._full(path))
        return {key: getattr(st, key) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
            "f_frsize", "f_namemax")}

    def access(self, path, mode):
        if not os.access(self._full(path), mode):
            raise FuseOSError(errno.EACCES)

    # Files

    def open(self, path, flags):
        return os.open(self._full(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._full(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def _hang(self, path):
        if path not in self.announced:
            self.announced.add(path)
            print("blocked " + path.lstrip("/"), flush=True)
        while os.path.ismount(self.mountpoint):
            time.sleep(0.02)
        raise FuseOSError(errno.EIO)

    def read(self, path, size, offset, fh):
        if self.hang_switch and os.path.exists(self.hang_switch):
            self._hang(path)
        for start, end in self.blocks.get(path.lstrip("/"), ()):
            if offset < end and offset + size > start:
                self._hang(path)
        for start, end in self.failures.get(path.lstrip("/"), ()):
            if offset < end and offset + size > start:
                raise FuseOSError(errno.EIO)
        with self.io_guard:
            os.lseek(fh, offset, os.SEEK_SET)
            return os.read(fh, size)

    def write(self, path, data, offset, fh):
        with self.io_guard:
            os.lseek(fh, offset, os.SEEK_SET)
            return os.write(fh, data)

    def truncate(self, path, length, fh=None):
        with open(self._full(path), "r+b") as f:
            f.truncate(length)

    def flush(self, path, fh):
        return os.fsync(fh)

    def fsync(self, path, datasync, fh):
        return os.fdatasync(fh) if datasync else os.fsync(fh)

    def release(self, path, fh):
        return os.close(fh)

    # Changing the tree

    def mkdir(self, path, mode):
        return os.mkdir(self._full(path), mode)

    def rmdir(self, path):
        return os.rmdir(self._full(path))

    def unlink(self, path):
        return os.unlink(self._full(path))

    def rename(self, old, new):
        return os.rename(self._full(old), self._full(new))

    def chmod(self, path, mode):
        return os.chmod(self._full(path), mode)

    def chown(self, path, uid, gid):
        return os.chown(self._full(path), uid, gid)

    def utimens(self, path, times=None):
        return os.utime(self._full(path), times)


def main(argv):
    args = argv[1:]
    if len(args) < 2:
        sys.stderr.write(__doc__)
        return 2
    source, mountpoint = args[0], args[1]
    delay_ms = 0
    failures = {}
    log_path = None
    blocks = {}
    hang_switch = None
    rest = args[2:]
    while rest:
        option = rest.pop(0)
        if option == "--delay-ms" and rest:
            delay_ms = int(rest.pop(0))
        elif option == "--hang-switch" and rest:
            hang_switch = os.path.abspath(rest.pop(0))
        elif option == "--log" and rest:
            log_path = rest.pop(0)
        elif option == "--eio" and rest:
            name, start, end = rest.pop(0).rsplit(":", 2)
            failures.setdefault(name.lstrip("/"), []).append((int(start), int(end)))
        elif option == "--block" and rest:
            name, start, end = rest.pop(0).rsplit(":", 2)
            blocks.setdefault(name.lstrip("/"), []).append((int(start), int(end)))
        else:
            sys.stderr.write(__doc__)
            return 2

    # Tells the caller once the mount answers; the FUSE loop holds the main thread.
    def announce():
        for _ in range(500):
            if os.path.ismount(mountpoint):
                print("mounted", flush=True)
                return
            time.sleep(0.01)
    threading.Thread(target=announce, daemon=True).start()
    # With blocked reads, every read of a program goes to this process as it is made (no page
    # cache, no read-ahead): a read waits here exactly when the program waits for it.
    options = {"direct_io": True} if blocks or hang_switch else {}
    # A card that stops answering answers no look at a file either: nothing is kept by the kernel.
    if hang_switch:
        options.update({"attr_timeout": 0, "entry_timeout": 0, "negative_timeout": 0})
    FUSE(FaultyFolder(source, mountpoint, delay_ms, failures, blocks, log_path, hang_switch), mountpoint, foreground=True,
         nothreads=False, allow_other=True, default_permissions=True, nonempty=True, **options)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
