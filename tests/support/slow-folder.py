#!/usr/bin/env python3
# A folder seen through FUSE whose every answer comes late, as from a slow card or share:
#   slow-folder.py SOURCE MOUNTPOINT --delay-ms N
# Serves SOURCE at MOUNTPOINT (in the foreground, until unmounted) and sleeps N ms before
# each answer about a file or its contents.
import argparse
import errno
import os
import time

try:
    from fuse import FUSE, FuseOSError, Operations
except ImportError:  # Debian's python3-fusepy names the module after the project
    from fusepy import FUSE, FuseOSError, Operations


class SlowFolder(Operations):
    def __init__(self, root, delay):
        self.root = root
        self.delay = delay

    def _path(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def _wait(self):
        if self.delay > 0:
            time.sleep(self.delay)

    def access(self, path, mode):
        self._wait()
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)

    def getattr(self, path, fh=None):
        self._wait()
        st = os.lstat(self._path(path))
        return {key: getattr(st, key) for key in ('st_atime', 'st_ctime', 'st_gid', 'st_mode', 'st_mtime',
                                                    'st_nlink', 'st_size', 'st_uid')}

    def readdir(self, path, fh):
        self._wait()
        return ['.', '..'] + os.listdir(self._path(path))

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        return {key: getattr(st, key) for key in ('f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail',
                                                    'f_ffree', 'f_files', 'f_flag', 'f_frsize', 'f_namemax')}

    def open(self, path, flags):
        self._wait()
        return os.open(self._path(path), flags)

    def create(self, path, mode, fi=None):
        self._wait()
        return os.open(self._path(path), os.O_WRONLY | os.O_CREAT, mode)

    def read(self, path, length, offset, fh):
        self._wait()
        return os.pread(fh, length, offset)

    def write(self, path, data, offset, fh):
        self._wait()
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        self._wait()
        with open(self._path(path), 'r+b') as f:
            f.truncate(length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        self._wait()
        os.fsync(fh)
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0

    def rename(self, old, new):
        self._wait()
        os.rename(self._path(old), self._path(new))

    def unlink(self, path):
        self._wait()
        os.unlink(self._path(path))

    def utimens(self, path, times=None):
        os.utime(self._path(path), times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('source')
    parser.add_argument('mountpoint')
    parser.add_argument('--delay-ms', type=int, default=500)
    args = parser.parse_args()
    FUSE(SlowFolder(os.path.abspath(args.source), args.delay_ms / 1000.0), args.mountpoint, foreground=True,
         nothreads=False, nonempty=True)


if __name__ == '__main__':
    main()
