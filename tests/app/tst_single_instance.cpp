// One holder per identity; later processes reach it through the local socket.
#include "SingleInstanceGuard.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QHostInfo>
#include <QLockFile>
#include <QUuid>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

using Varnesk::SingleInstanceGuard;

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_env.IsValid()); }
    void secondGuardSeesHolderAndDeliversMessage();
    void releasedIdentityCanBeClaimedAgain();
    void releaseWhileRunningHandsTheIdentityOver();
    void reclaimAfterAFailedHandOver();
    void lockOfDeadProcessIsTakenOver();
    void lockOfAReusedProcessIdIsTakenOver();
    void silentHolderThatHoldsTheLockKeepsIt();
    void holderAnswersWhetherItActed();
    void guardThatClaimsLaterLeavesTheIdentity();
    void identitiesDoNotCollide();

private:
    static QString NewIdentity() { return "korvane.example Korvane Test " + QUuid::createUuid().toString(); }
    static QString LockPath(const QString& identity)
    {
        const QString socketPath = SingleInstanceGuard::SocketPath(identity);
        return socketPath.left(socketPath.size() - int(strlen(".socket"))) + ".lock";
    }
    // Delivers the message from a second guard off the event loop's thread, as another
    // process would; the holder answers on this one. *handled: the holder acted on it.
    static bool Deliver(SingleInstanceGuard& holder, const QString& message, bool* handled);

    VarneskTest::TestEnvironment m_env;
};

void TestSingleInstance::secondGuardSeesHolderAndDeliversMessage()
{
    const QString identity = NewIdentity();
    SingleInstanceGuard holder(identity);
    QVERIFY(!holder.IsRunning());
    QVERIFY(!holder.SendMessage("to myself", 100));

    QSignalSpy received(&holder, SIGNAL(MessageReceived(QString)));
    // The sender blocks while it waits for the answer: run it off the event loop's thread.
    QFuture<bool> sent = QtConcurrent::run([identity]() {
        SingleInstanceGuard second(identity);
        return second.IsRunning() && second.SendMessage(QString::fromUtf8("Show running application. ü"), 5000);
    });
    QVERIFY(received.wait(VarneskTest::ScaledMs(5000)));
    QCOMPARE(received.first().first().toString(), QString::fromUtf8("Show running application. ü"));
    QTRY_VERIFY(sent.isFinished());
    QVERIFY(sent.result());
}

void TestSingleInstance::releasedIdentityCanBeClaimedAgain()
{
    const QString identity = NewIdentity();
    {
        SingleInstanceGuard holder(identity);
        QVERIFY(!holder.IsRunning());
    }
    SingleInstanceGuard next(identity);
    QVERIFY(!next.IsRunning());
}

void TestSingleInstance::releaseWhileRunningHandsTheIdentityOver()
{
    const QString identity = NewIdentity();
    auto holder = std::make_unique<SingleInstanceGuard>(identity);
    QVERIFY(!holder->IsRunning());
    holder->Release();
    QVERIFY(holder->IsRunning());
    holder->Release();
    SingleInstanceGuard next(identity);
    QVERIFY(!next.IsRunning());
    // The released holder ends after the new one has claimed: the new one keeps its socket.
    holder.reset();
    QVERIFY(SingleInstanceGuard(identity).IsRunning());
    QSignalSpy received(&next, SIGNAL(MessageReceived(QString)));
    QFuture<bool> sent =
        QtConcurrent::run([identity]() { return SingleInstanceGuard(identity).SendMessage("hello", 5000); });
    QVERIFY(received.wait(VarneskTest::ScaledMs(5000)));
    QTRY_VERIFY(sent.isFinished());
    QVERIFY(sent.result());
}

void TestSingleInstance::reclaimAfterAFailedHandOver()
{
    const QString identity = NewIdentity();
    SingleInstanceGuard holder(identity);
    QVERIFY(holder.Reclaim());
    holder.Release();
    // The copy it was handed to never came: the holder takes it back, and a later copy finds
    // it running and reaches it.
    QVERIFY(holder.Reclaim());
    QVERIFY(!holder.IsRunning());
    QVERIFY(SingleInstanceGuard(identity).IsRunning());
    QSignalSpy received(&holder, SIGNAL(MessageReceived(QString)));
    QFuture<bool> sent =
        QtConcurrent::run([identity]() { return SingleInstanceGuard(identity).SendMessage("again", 5000); });
    QVERIFY(received.wait(VarneskTest::ScaledMs(5000)));
    QTRY_VERIFY(sent.isFinished());
    QVERIFY(sent.result());

    // When the new copy did claim it, the old one does not take it over.
    holder.Release();
    SingleInstanceGuard next(identity);
    QVERIFY(!next.IsRunning());
    QVERIFY(!holder.Reclaim());
    QVERIFY(holder.IsRunning());
}

void TestSingleInstance::lockOfDeadProcessIsTakenOver()
{
    const QString identity = NewIdentity();
    // Leave what a crashed holder leaves: its lock file and its socket file.
    const QString socketPath = SingleInstanceGuard::SocketPath(identity);
    const QString lockPath = socketPath.left(socketPath.size() - int(strlen(".socket"))) + ".lock";
    {
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("999999999\nkorvane-ostrel-morvel\n" + QHostInfo::localHostName().toUtf8() + "\n");
        QFile socket(socketPath);
        QVERIFY(socket.open(QIODevice::WriteOnly));
    }
    SingleInstanceGuard holder(identity);
    QVERIFY(!holder.IsRunning());

    QSignalSpy received(&holder, SIGNAL(MessageReceived(QString)));
    QFuture<bool> sent = QtConcurrent::run([identity]() { return SingleInstanceGuard(identity).SendMessage("hi", 5000); });
    QVERIFY(received.wait(VarneskTest::ScaledMs(5000)));
    QTRY_VERIFY(sent.isFinished());
    QVERIFY(sent.result());
}

bool TestSingleInstance::Deliver(SingleInstanceGuard& holder, const QString& message, bool* handled)
{
    const QString identity = holder.Identity();
    QSignalSpy received(&holder, SIGNAL(MessageReceived(QString)));
    QFuture<QPair<bool, bool>> sent = QtConcurrent::run([identity, message]() {
        bool acted = false;
        const bool delivered = SingleInstanceGuard(identity).SendMessage(message, 5000, &acted);
        return qMakePair(delivered, acted);
    });
    if (!received.wait(VarneskTest::ScaledMs(5000)))
        return false;
    if (!QTest::qWaitFor([&sent]() { return sent.isFinished(); }, 5000))
        return false;
    *handled = sent.result().second;
    return sent.result().first;
}

void TestSingleInstance::lockOfAReusedProcessIdIsTakenOver()
{
    const QString identity = NewIdentity();
    // A crashed holder's lock and socket files, its process id since given to a live process
    // of the same program name (this one): the lock file alone does not show it stale.
    {
        QFile lock(LockPath(identity));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\n"
                   + QCoreApplication::applicationName().toUtf8() + "\n" + QHostInfo::localHostName().toUtf8() + "\n");
        QFile socket(SingleInstanceGuard::SocketPath(identity));
        QVERIFY(socket.open(QIODevice::WriteOnly));
    }
    QLockFile probe(LockPath(identity));
    probe.setStaleLockTime(0);
    QVERIFY(!probe.tryLock(0));

    // Nobody answers on the socket: the lock is stale, and the new holder is reached.
    SingleInstanceGuard holder(identity);
    QVERIFY(!holder.IsRunning());
    bool handled = false;
    QVERIFY(Deliver(holder, "after the takeover", &handled));
    QVERIFY(handled);
    qint64 pid = 0;
    QString program;
    QVERIFY(SingleInstanceGuard(identity).LockHolder(&pid, &program));
    QCOMPARE(pid, QCoreApplication::applicationPid());
    QCOMPARE(program, QCoreApplication::applicationName());
}

void TestSingleInstance::silentHolderThatHoldsTheLockKeepsIt()
{
    // A live holder that could not open its socket still holds its lock file: it is running,
    // not stale, and nobody takes the identity from it.
    const QString identity = NewIdentity();
    QLockFile held(LockPath(identity));
    QVERIFY(held.tryLock(0));
    SingleInstanceGuard later(identity);
    QVERIFY(later.IsRunning());
    bool handled = true;
    QVERIFY(!later.SendMessage("nobody listens", 200, &handled));
    QVERIFY(!handled);
    QVERIFY(!later.Reclaim());
    held.unlock();
    QVERIFY(later.Reclaim());
}

void TestSingleInstance::holderAnswersWhetherItActed()
{
    const QString identity = NewIdentity();
    SingleInstanceGuard holder(identity);
    bool handled = false;
    // Without a handler every message counts as acted on.
    QVERIFY(Deliver(holder, "plain", &handled));
    QVERIFY(handled);

    QStringList seen;
    bool act = false;
    holder.SetMessageHandler([&](const QString& message) {
        seen << message;
        return act;
    });
    QVERIFY(Deliver(holder, "nothing to show", &handled));
    QVERIFY(!handled);
    act = true;
    QVERIFY(Deliver(holder, "shown", &handled));
    QVERIFY(handled);
    QCOMPARE(seen, (QStringList{"nothing to show", "shown"}));
}

void TestSingleInstance::guardThatClaimsLaterLeavesTheIdentity()
{
    const QString identity = NewIdentity();
    SingleInstanceGuard aside(identity, SingleInstanceGuard::Claiming::Later);
    QVERIFY(aside.IsRunning());
    QVERIFY(!aside.LockHolder(nullptr, nullptr));
    {
        SingleInstanceGuard program(identity);
        QVERIFY(!program.IsRunning());
        QVERIFY(aside.LockHolder(nullptr, nullptr));
        QVERIFY(!aside.Reclaim());
    }
    QVERIFY(aside.Reclaim());
    QVERIFY(!aside.IsRunning());
}

void TestSingleInstance::identitiesDoNotCollide()
{
    SingleInstanceGuard morvel("korvane.example Korvane Korvane Ostrel Morvel");
    SingleInstanceGuard tandrel("korvane.example Korvane Korvane Ostrel Tandrel");
    QVERIFY(!morvel.IsRunning());
    QVERIFY(!tandrel.IsRunning());
    QVERIFY(SingleInstanceGuard::SocketPath(morvel.Identity()) != SingleInstanceGuard::SocketPath(tandrel.Identity()));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
