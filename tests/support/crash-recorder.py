#!/usr/bin/env python3
"""Serves a folder through a FUSE file system of the test's own that records every change, in
the order the writing programs make them, so that a test can build what a power cut could leave
of them (tests/support/CrashStates.h):

    crash-recorder.py SOURCE MOUNTPOINT WORKFOLDER

Before mounting, the tree of SOURCE is copied to WORKFOLDER/base and listed in
WORKFOLDER/base.list; then every file and folder of SOURCE is seen at MOUNTPOINT and can be
read and written there. Every change made through the mount is done on SOURCE, then appended as
one JSON object on a line of its own to WORKFOLDER/operations.log, before the answer goes back
to the program: when a program's system call has returned, its operations are in the log. The
bytes of writes go to WORKFOLDER/data.blob ("at" in the write's line is their offset there).

Every file, folder and link has a number that stays with it (an inode's identity): those of the
base get theirs in base.list (the root folder is 1) with their path at mount; a new one gets a
new number at its creation; a rename moves a name, never a number; a hard link gives a second
name to the same number. The lines:

    {"op": "write", "id": N, "off": O, "len": L, "at": A}        a file's bytes [O, O+L)
    {"op": "truncate", "id": N, "size": S}                      also a setattr of the size and
                                                                the O_TRUNC of an open
    {"op": "create" | "mknod" | "mkdir" | "symlink", "dir": D, "name": X, "id": N[, "target": T]}
    {"op": "link", "dir": D, "name": X, "id": N}
    {"op": "unlink" | "rmdir", "dir": D, "name": X, "id": N}
    {"op": "rename", "dir": D, "name": X, "todir": E, "toname": Y, "id": N[, "replaced": M]}
    {"op": "fsync", "id": N, "datasync": 0 | 1}                  a file's fsync or fdatasync
    {"op": "fsyncdir", "id": D}                                  a folder's fsync

Each line also has "path", the changed name's path below the mount, for people reading it.
A close (FUSE's flush) is no flush to the disk and is not recorded; nor are the mode, owner and
times of files. Nothing is synced on SOURCE itself: the log is what tells the syncs.

Runs in the foreground until the folder is unmounted or the process is ended (SIGTERM
unmounts). Writes "mounted" on a line of its own to standard output once the folder answers.
Needs root, /dev/fuse and python3-fusepy.
"""

import errno
import json
import os
import shutil
import stat
import sys
import threading

try:
    from fusepy import FUSE, FuseOSError, Operations  # Debian's python3-fusepy
except ImportError:
    from fuse import FUSE, FuseOSError, Operations


def relative(path):
    return path.strip("/") if path else path


def parent_and_name(rel):
    if "/" in rel:
        parent, name = rel.rsplit("/", 1)
        return parent, name
    return "", rel


class RecordingFolder(Operations):
    def __init__(self, root, ids, next_id, log_path, blob_path):
        self.root = os.path.realpath(root)
        # path below the root ("" for the root) -> number; a hard link's paths share one
        self.ids = ids
        self.next_id = next_id
        # open file handle -> number, for the operations on a file whose name is gone
        self.handles = {}
        self.log = open(log_path, "a", buffering=1)
        self.blob = open(blob_path, "ab", buffering=0)
        self.blob_size = self.blob.tell()
        # One change at a time: the source and the log change in the same order.
        self.guard = threading.RLock()

    def init(self, path):
        # The kernel's first request: the folder is mounted and answers from here on.
        print("mounted", flush=True)

    def _full(self, rel):
        return os.path.join(self.root, rel) if rel else self.root

    def _record(self, entry):
        self.log.write(json.dumps(entry, separators=(",", ":")) + "\n")
        self.log.flush()

    def _id_of(self, path, fh=None):
        if fh is not None and fh in self.handles:
            return self.handles[fh]
        return self.ids.get(relative(path)) if path is not None else None

    def _new_id(self):
        number = self.next_id
        self.next_id += 1
        return number

    # Reading the tree

    def getattr(self, path, fh=None):
        st = os.fstat(fh) if path is None and fh is not None else os.lstat(self._full(relative(path)))
        return {key: getattr(st, key) for key in (
            "st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime", "st_nlink", "st_size", "st_uid")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._full(relative(path)))

    def readlink(self, path):
        return os.readlink(self._full(relative(path)))

    def statfs(self, path):
        st = os.statvfs(self._full(relative(path)))
        return {key: getattr(st, key) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
            "f_frsize", "f_namemax")}

    def access(self, path, mode):
        if not os.access(self._full(relative(path)), mode):
            raise FuseOSError(errno.EACCES)

    # Files

    def open(self, path, flags):
        rel = relative(path)
        with self.guard:
            # Writes come with their offset (pwrite), also those of a file opened to append.
            fh = os.open(self._full(rel), flags & ~(os.O_APPEND | os.O_CREAT | os.O_EXCL))
            number = self.ids.get(rel)
            self.handles[fh] = number
            if flags & os.O_TRUNC and number is not None:
                self._record({"op": "truncate", "id": number, "size": 0, "path": rel})
            return fh

    def create(self, path, mode, fi=None):
        rel = relative(path)
        with self.guard:
            existed = os.path.lexists(self._full(rel))
            fh = os.open(self._full(rel), os.O_RDWR | os.O_CREAT | os.O_TRUNC, mode)
            if existed and rel in self.ids:
                number = self.ids[rel]
                self._record({"op": "truncate", "id": number, "size": 0, "path": rel})
            else:
                number = self._new_id()
                self._add_name("create", rel, number)
            self.handles[fh] = number
            return fh

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        with self.guard:
            written = os.pwrite(fh, data, offset)
            number = self._id_of(path, fh)
            if number is not None and written > 0:
                at = self.blob_size
                self.blob.write(data[:written])
                self.blob_size += written
                self._record({"op": "write", "id": number, "off": offset, "len": written, "at": at,
                              "path": relative(path)})
            return written

    def truncate(self, path, length, fh=None):
        with self.guard:
            if fh is not None:
                try:
                    os.ftruncate(fh, length)
                except OSError:
                    os.truncate(self._full(relative(path)), length)
            else:
                os.truncate(self._full(relative(path)), length)
            number = self._id_of(path, fh)
            if number is not None:
                self._record({"op": "truncate", "id": number, "size": length, "path": relative(path)})

    def flush(self, path, fh):
        # A close: nothing reaches the disk by it.
        return 0

    def fsync(self, path, datasync, fh):
        with self.guard:
            number = self._id_of(path, fh)
            if number is not None:
                self._record({"op": "fsync", "id": number, "datasync": 1 if datasync else 0,
                              "path": relative(path)})
        return 0

    def fsyncdir(self, path, datasync, fh):
        with self.guard:
            number = self._id_of(path)
            if number is not None:
                self._record({"op": "fsyncdir", "id": number, "path": relative(path)})
        return 0

    def release(self, path, fh):
        with self.guard:
            self.handles.pop(fh, None)
            return os.close(fh)

    # Changing the tree

    def _add_name(self, op, rel, number, **extra):
        parent, name = parent_and_name(rel)
        self.ids[rel] = number
        entry = {"op": op, "dir": self.ids[parent], "name": name, "id": number, "path": rel}
        entry.update(extra)
        self._record(entry)

    def _remove_name(self, op, rel):
        parent, name = parent_and_name(rel)
        number = self.ids.pop(rel, None)
        if number is not None:
            self._record({"op": op, "dir": self.ids[parent], "name": name, "id": number, "path": rel})

    def mknod(self, path, mode, dev):
        rel = relative(path)
        with self.guard:
            os.mknod(self._full(rel), mode, dev)
            self._add_name("mknod", rel, self._new_id())

    def mkdir(self, path, mode):
        rel = relative(path)
        with self.guard:
            os.mkdir(self._full(rel), mode)
            self._add_name("mkdir", rel, self._new_id())

    def symlink(self, target, source):
        # fusepy hands over the new link's path first, then what it points to.
        rel = relative(target)
        with self.guard:
            os.symlink(source, self._full(rel))
            self._add_name("symlink", rel, self._new_id(), target=source)

    def link(self, target, source):
        # The new name first, then the existing one.
        rel = relative(target)
        with self.guard:
            os.link(self._full(relative(source)), self._full(rel))
            self._add_name("link", rel, self.ids[relative(source)])

    def unlink(self, path):
        rel = relative(path)
        with self.guard:
            os.unlink(self._full(rel))
            self._remove_name("unlink", rel)

    def rmdir(self, path):
        rel = relative(path)
        with self.guard:
            os.rmdir(self._full(rel))
            self._remove_name("rmdir", rel)

    def rename(self, old, new):
        old_rel, new_rel = relative(old), relative(new)
        with self.guard:
            os.rename(self._full(old_rel), self._full(new_rel))
            number = self.ids.get(old_rel)
            replaced = self.ids.get(new_rel)
            if old_rel == new_rel or (number is not None and replaced == number):
                # Two names of one file: rename leaves both as they are.
                return
            old_parent, old_name = parent_and_name(old_rel)
            new_parent, new_name = parent_and_name(new_rel)
            entry = {"op": "rename", "dir": self.ids[old_parent], "name": old_name,
                     "todir": self.ids[new_parent], "toname": new_name, "id": number, "path": new_rel}
            if replaced is not None:
                entry["replaced"] = replaced
            # The names below a renamed folder move with it; a replaced folder was empty.
            for key in [key for key in self.ids if key == new_rel or key.startswith(new_rel + "/")]:
                del self.ids[key]
            for key in [key for key in self.ids if key == old_rel or key.startswith(old_rel + "/")]:
                self.ids[new_rel + key[len(old_rel):]] = self.ids.pop(key)
            if number is not None:
                self._record(entry)

    def chmod(self, path, mode):
        return os.chmod(self._full(relative(path)), mode)

    def chown(self, path, uid, gid):
        return os.chown(self._full(relative(path)), uid, gid)

    def utimens(self, path, times=None):
        return os.utime(self._full(relative(path)), times)


def snapshot(source, work):
    """Copies SOURCE to WORK/base and gives every file, folder and link a number; writes the
    list to WORK/base.list. Returns the path map and the next free number."""
    base = os.path.join(work, "base")
    if os.path.exists(base):
        shutil.rmtree(base)
    shutil.copytree(source, base, symlinks=True)
    ids = {"": 1}
    entries = [{"id": 1, "path": "", "kind": "d"}]
    next_id = 2
    for folder, dirs, files in os.walk(source):
        dirs.sort()
        for name in sorted(dirs) + sorted(files):
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, source)
            st = os.lstat(full)
            if stat.S_ISDIR(st.st_mode):
                kind = "d"
            elif stat.S_ISLNK(st.st_mode):
                kind = "l"
            elif stat.S_ISREG(st.st_mode):
                kind = "f"
            else:
                continue
            # Hard links of the base share their number.
            known = next((e["id"] for e in entries if e.get("ino") == st.st_ino and kind == "f"), None)
            number = known if known is not None else next_id
            if known is None:
                next_id += 1
            ids[rel] = number
            entry = {"id": number, "path": rel, "kind": kind, "ino": st.st_ino}
            if kind == "l":
                entry["target"] = os.readlink(full)
            entries.append(entry)
    with open(os.path.join(work, "base.list"), "w") as listing:
        for entry in entries:
            entry.pop("ino", None)
            listing.write(json.dumps(entry, separators=(",", ":")) + "\n")
    return ids, next_id


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    source, mountpoint, work = os.path.realpath(argv[1]), argv[2], argv[3]
    os.makedirs(work, exist_ok=True)
    ids, next_id = snapshot(source, work)
    for name in ("operations.log", "data.blob"):
        open(os.path.join(work, name), "w").close()

    # No writeback cache (libfuse 2 never asks for one): every write reaches this process as
    # the program makes it. big_writes lets a large write come in pieces of up to 128 KiB
    # rather than 4 KiB pages. hard_remove: an open file's unlink is an unlink here, not a
    # rename to a hidden name.
    FUSE(RecordingFolder(source, ids, next_id, os.path.join(work, "operations.log"),
                         os.path.join(work, "data.blob")),
         mountpoint, foreground=True, nothreads=False, allow_other=True, default_permissions=True,
         nonempty=True, big_writes=True, hard_remove=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
