#pragma once

// Helpers shared by the device-manager tests.

#include "Camera.h"
#include "DeviceManager.h"

#include <QList>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>

namespace DeviceTest {

// Records every camera signal of a device manager as "<event> <volume device>" lines.
struct CameraEventRecorder
{
    CameraEventRecorder() = default;
    explicit CameraEventRecorder(Varnesk::DeviceManager& manager) { Listen(manager); }

    void Listen(Varnesk::DeviceManager& manager)
    {
        using Varnesk::Camera;
        using Varnesk::DeviceManager;
        QObject::connect(&manager, &DeviceManager::CameraConnected, [this](Camera c) { Record("connected", c); });
        QObject::connect(&manager, &DeviceManager::CameraDisconnected, [this](Camera c) { Record("disconnected", c); });
        QObject::connect(&manager, &DeviceManager::CameraRenamed, [this](Camera c) { Record("renamed", c); });
        QObject::connect(&manager, &DeviceManager::CameraEjected,
                         [this](Camera c, bool ok) { Record(QString("ejected-%1").arg(ok), c); });
        QObject::connect(&manager, &DeviceManager::CameraFormatted,
                         [this](Camera c, bool ok) { Record(QString("formatted-%1").arg(ok), c); });
    }

    void Record(const QString& what, const Varnesk::Camera& camera)
    {
        events << what + " " + camera.getVolumeDiskBSDName();
        cameras << camera;
    }

    bool WaitFor(int count) { return QTest::qWaitFor([&] { return events.size() >= count; }, 5000); }

    QStringList events;
    QList<Varnesk::Camera> cameras;
};

// A system tool's path, also from the administrator folders that are not on every PATH.
inline QString Tool(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : found;
}

} // namespace DeviceTest
