#pragma once

// A main window whose device manager watches only the folders a test announces to its
// folder disk service, never the machine's mounts: windows of tests that are not about
// cards see no card, whatever is mounted on the machine. Tests that include this link
// Varnesk::morvel and Varnesk::device-manager-fake.

#include "DeviceManager.h"
#include "FolderDiskService.h"
#include "MainWindow.h"

#include <QSharedPointer>

#include <memory>

namespace VarneskTest {

inline std::unique_ptr<Varnesk::MainWindow> MakeMainWindowOverFolderDisks()
{
    QSharedPointer<Varnesk::DeviceManager> manager(
        new Varnesk::DeviceManager(new Varnesk::FolderDiskService, false));
    return std::make_unique<Varnesk::MainWindow>(manager, nullptr);
}

} // namespace VarneskTest
