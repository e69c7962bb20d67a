#!/usr/bin/python3
"""A small stand-in for the system's disk daemon (UDisks2) on a private bus, for tests.

Usage: fake_disk_daemon.py BUS_ADDRESS

Serves the daemon's object manager, block, file-system, partition-table and drive objects
with the methods the program calls, records every call, and takes its orders from the test
on the interface "net.varnesk.test.FakeDisks" of the manager object.
"""

import os
import shutil
import sys

import dbus
import dbus.service
import dbus.mainloop.glib
from gi.repository import GLib

NAME = "org.freedesktop.UDisks2"
ROOT = "/org/freedesktop/UDisks2"
OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager"
PROPERTIES = "org.freedesktop.DBus.Properties"
BLOCK = "org.freedesktop.UDisks2.Block"
FILESYSTEM = "org.freedesktop.UDisks2.Filesystem"
PARTITION = "org.freedesktop.UDisks2.Partition"
TABLE = "org.freedesktop.UDisks2.PartitionTable"
DRIVE = "org.freedesktop.UDisks2.Drive"
CONTROL = "net.varnesk.test.FakeDisks"


def block_path(name):
    return ROOT + "/block_devices/" + name


def drive_path(name):
    return ROOT + "/drives/" + name


def byte_string(text):
    return dbus.ByteArray(text.encode() + b"\0")


def mount_points(path):
    return dbus.Array([byte_string(path)] if path else [], signature="ay")


def options_text(options):
    return "{" + ",".join("%s=%s" % (key, options[key]) for key in sorted(options)) + "}"


def text(value):
    return '"%s"' % value


class Refused(dbus.exceptions.DBusException):
    _dbus_error_name = "org.freedesktop.UDisks2.Error.Failed"


class DiskObject(dbus.service.Object):
    def __init__(self, daemon, path, interfaces):
        self.daemon = daemon
        self.path = path
        self.interfaces = interfaces
        # the folder this volume was last mounted at: wiped when its disk is formatted
        self.folder = ""
        dbus.service.Object.__init__(self, daemon.bus, path)

    def set(self, interface, name, value):
        self.interfaces[interface][name] = value
        self.PropertiesChanged(interface, {name: value}, [])

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.interfaces[interface][name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.interfaces.get(interface, {})

    @dbus.service.method(FILESYSTEM, in_signature="a{sv}", out_signature="")
    def Unmount(self, options):
        self.daemon.record("Unmount", self.path, options_text(options))
        self.set(FILESYSTEM, "MountPoints", mount_points(""))

    @dbus.service.method(FILESYSTEM, in_signature="a{sv}", out_signature="s")
    def Mount(self, options):
        self.daemon.record("Mount", self.path, options_text(options))
        label = str(self.interfaces[BLOCK]["IdLabel"]) or os.path.basename(self.path)
        folder = os.path.join(self.daemon.mount_root, label)
        counter = 1
        while os.path.exists(folder):
            counter += 1
            folder = os.path.join(self.daemon.mount_root, "%s%d" % (label, counter))
        os.makedirs(folder)
        self.folder = folder
        self.set(FILESYSTEM, "MountPoints", mount_points(folder))
        return folder

    @dbus.service.method(FILESYSTEM, in_signature="sa{sv}", out_signature="")
    def SetLabel(self, label, options):
        self.daemon.record("SetLabel", self.path, label, options_text(options))
        self.set(BLOCK, "IdLabel", label)

    @dbus.service.method(BLOCK, in_signature="sa{sv}", out_signature="")
    def Format(self, kind, options):
        self.daemon.record("Format", self.path, kind, options_text(options))
        for child in self.daemon.volumes_of(self.path):
            if child.folder and os.path.isdir(child.folder):
                shutil.rmtree(child.folder)
            if child is self:
                self.daemon.remove_interfaces(self, [FILESYSTEM])
            else:
                self.daemon.remove_object(child)
        self.daemon.add_interfaces(self, {TABLE: {"Type": kind}})

    @dbus.service.method(TABLE, in_signature="ttssa{sv}sa{sv}", out_signature="o")
    def CreatePartitionAndFormat(self, offset, size, kind, name, options, fs_type, fs_options):
        self.daemon.record("CreatePartitionAndFormat", self.path, str(offset), str(size), kind, text(name),
                           options_text(options), fs_type, options_text(fs_options))
        disk = os.path.basename(self.path)
        version = "FAT32" if fs_type == "vfat" else "1.0"
        created = self.daemon.add_volume(disk + "1", disk, "", str(fs_options.get("label", "")), fs_type, version,
                                         str(self.interfaces[BLOCK]["Drive"]))
        return dbus.ObjectPath(created.path)

    @dbus.service.method(DRIVE, in_signature="a{sv}", out_signature="")
    def Eject(self, options):
        self.daemon.record("Eject", self.path, options_text(options))
        self.daemon.remove_drive(self)

    @dbus.service.method(DRIVE, in_signature="a{sv}", out_signature="")
    def PowerOff(self, options):
        self.daemon.record("PowerOff", self.path, options_text(options))
        self.daemon.remove_drive(self)


class Daemon(dbus.service.Object):
    def __init__(self, bus):
        self.bus = bus
        self.objects = {}
        self.calls = []
        self.refused = set()
        self.mount_root = "/nonexistent"
        dbus.service.Object.__init__(self, bus, ROOT)

    def record(self, method, *arguments):
        self.calls.append(" ".join([method] + list(arguments)))
        if method in self.refused:
            raise Refused(method + " refused")

    @dbus.service.signal(OBJECT_MANAGER, signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, interfaces):
        pass

    @dbus.service.signal(OBJECT_MANAGER, signature="oas")
    def InterfacesRemoved(self, path, interfaces):
        pass

    @dbus.service.method(OBJECT_MANAGER, in_signature="", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        return {dbus.ObjectPath(path): obj.interfaces for path, obj in self.objects.items()}

    def add_object(self, path, interfaces):
        obj = DiskObject(self, path, interfaces)
        self.objects[path] = obj
        self.InterfacesAdded(dbus.ObjectPath(path), interfaces)
        return obj

    def add_interfaces(self, obj, interfaces):
        obj.interfaces.update(interfaces)
        self.InterfacesAdded(dbus.ObjectPath(obj.path), interfaces)

    def remove_interfaces(self, obj, names):
        for name in names:
            obj.interfaces.pop(name, None)
        self.InterfacesRemoved(dbus.ObjectPath(obj.path), names)

    def remove_object(self, obj):
        names = list(obj.interfaces.keys())
        del self.objects[obj.path]
        obj.remove_from_connection()
        self.InterfacesRemoved(dbus.ObjectPath(obj.path), names)

    def volumes_of(self, disk_path):
        found = []
        for obj in list(self.objects.values()):
            table = obj.interfaces.get(PARTITION, {}).get("Table")
            if (obj.path == disk_path and FILESYSTEM in obj.interfaces) or table == disk_path:
                found.append(obj)
        return found

    def remove_drive(self, drive):
        blocks = [obj for obj in self.objects.values() if obj.interfaces.get(BLOCK, {}).get("Drive") == drive.path]
        # partitions before their disks
        blocks.sort(key=lambda obj: PARTITION not in obj.interfaces)
        for obj in blocks:
            self.remove_object(obj)
        self.remove_object(drive)

    def add_volume(self, name, disk, mount_point, label, fs_type, version, drive):
        interfaces = {
            BLOCK: {"Device": byte_string("/dev/" + name), "Drive": dbus.ObjectPath(drive), "IdLabel": label,
                    "IdType": fs_type, "IdVersion": version, "IdUsage": "filesystem"},
            FILESYSTEM: {"MountPoints": mount_points(mount_point)},
        }
        if name == disk:
            obj = self.objects[block_path(disk)]
            self.add_interfaces(obj, interfaces)
        else:
            interfaces[PARTITION] = {"Table": dbus.ObjectPath(block_path(disk)), "Number": dbus.UInt32(1)}
            obj = self.add_object(block_path(name), interfaces)
        obj.folder = mount_point
        return obj

    # Orders from the test.

    @dbus.service.method(CONTROL, in_signature="sbb", out_signature="")
    def AddDrive(self, name, ejectable, can_power_off):
        self.add_object(drive_path(name), {DRIVE: {"Vendor": "KVTEST  ", "Model": "Card Reader",
                                                   "Ejectable": ejectable, "CanPowerOff": can_power_off}})

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="")
    def AddDisk(self, name, drive):
        interfaces = {BLOCK: {"Device": byte_string("/dev/" + name), "Drive": dbus.ObjectPath(drive_path(drive)),
                              "IdLabel": "", "IdType": "", "IdVersion": "", "IdUsage": ""}}
        self.add_object(block_path(name), interfaces)

    @dbus.service.method(CONTROL, in_signature="ssssss", out_signature="")
    def AddVolume(self, name, disk, mount_point, label, fs_type, version):
        drive = self.objects[block_path(disk)].interfaces[BLOCK]["Drive"]
        if name != disk:
            self.add_interfaces(self.objects[block_path(disk)], {TABLE: {"Type": "dos"}})
        self.add_volume(name, disk, mount_point, label, fs_type, version, str(drive))

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def RemoveObject(self, name):
        self.remove_object(self.objects[block_path(name)])

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="")
    def SetMountPoint(self, name, mount_point):
        obj = self.objects[block_path(name)]
        obj.folder = mount_point or obj.folder
        obj.set(FILESYSTEM, "MountPoints", mount_points(mount_point))

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetMountRoot(self, folder):
        self.mount_root = folder

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def Refuse(self, method):
        self.refused.add(method)

    @dbus.service.method(CONTROL, in_signature="", out_signature="as")
    def Calls(self):
        return self.calls


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    daemon = Daemon(bus)
    # Claimed last, so that a test that sees the name finds the objects served.
    name = dbus.service.BusName(NAME, bus)
    loop = GLib.MainLoop()
    bus.call_on_disconnection(lambda connection: loop.quit())
    loop.run()
    del name, daemon


if __name__ == "__main__":
    main()
