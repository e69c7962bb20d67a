// One holder per identity; later processes reach it through the local socket.
#include "SingleInstanceGuard.h"
#include "TestEnvironment.h"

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
    void identitiesDoNotCollide();

private:
    static QString NewIdentity() { return "korvane.example Korvane Test " + QUuid::createUuid().toString(); }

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
    QVERIFY(received.wait(5000));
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
    QVERIFY(received.wait(5000));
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
    QVERIFY(received.wait(5000));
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
    QVERIFY(received.wait(5000));
    QTRY_VERIFY(sent.isFinished());
    QVERIFY(sent.result());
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
