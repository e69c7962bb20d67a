#include "LatestRequestWorker.h"

#include "TestTime.h"

#include <QObject>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

using namespace Varnesk;

namespace {

using Worker = LatestRequestWorker<int, int>;

// What the runs saw; shared with them, so that it outlives a worker destroyed mid-run.
struct Runs
{
    QSemaphore firstMayEnd;     // the first run waits for it
    QSemaphore started;         // one per run begun
    std::atomic<int> ended{0};  // runs ended
    QList<int> ran;             // (before `ended` counts the run) the requests that ran
    std::mutex mutex;
};

} // namespace

class TestLatestRequestWorker : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheNewestIsDelivered_data();
    void onlyTheNewestIsDelivered();
};

void TestLatestRequestWorker::onlyTheNewestIsDelivered_data()
{
    QTest::addColumn<bool>("everyRun");
    QTest::addColumn<int>("requests");
    // What happens while the first request runs, after the others were made: "" nothing,
    // "cancel" the caller cancels, "destroy" the worker is destroyed.
    QTest::addColumn<QString>("then");
    QTest::addColumn<QList<int>>("ran");
    QTest::addColumn<QList<int>>("delivered");

    QTest::newRow("one request") << false << 1 << "" << QList<int>{1} << QList<int>{1};
    // The second is replaced while it waits and never runs; the first runs, but is superseded.
    QTest::newRow("three in a row: the last") << false << 3 << "" << QList<int>{1, 3} << QList<int>{3};
    QTest::newRow("a superseded result is dropped") << false << 2 << "" << QList<int>{1, 2} << QList<int>{2};
    QTest::newRow("cancelled: nothing") << false << 3 << "cancel" << QList<int>{1} << QList<int>{};
    QTest::newRow("destroyed while running") << false << 3 << "destroy" << QList<int>{1} << QList<int>{};
    // Every run's result, in order, for a caller that shows what is newer than what it shows.
    QTest::newRow("every run: three in a row") << true << 3 << "" << QList<int>{1, 3} << QList<int>{1, 3};
    QTest::newRow("every run: destroyed") << true << 2 << "destroy" << QList<int>{1} << QList<int>{};
}

void TestLatestRequestWorker::onlyTheNewestIsDelivered()
{
    QFETCH(bool, everyRun);
    QFETCH(int, requests);
    QFETCH(QString, then);
    QFETCH(QList<int>, ran);
    QFETCH(QList<int>, delivered);

    QThreadPool pool;
    pool.setMaxThreadCount(4);
    const auto runs = std::make_shared<Runs>();
    // Held by the work as its requests are: freed once the worker and its runs are done with it.
    const auto held = std::make_shared<int>(0);
    std::weak_ptr<int> heldWeak = held;
    QObject context;
    QList<int> got;
    QList<quint64> tickets;
    bool choreRan = false;
    {
        auto worker = std::make_unique<Worker>(
            &context,
            [runs, held](const int& request) {
                runs->started.release();
                if (request == 1)
                    runs->firstMayEnd.acquire();
                {
                    std::lock_guard<std::mutex> lock(runs->mutex);
                    runs->ran << request;
                }
                ++runs->ended;
                return request * 10;
            },
            [&](quint64 ticket, const int& request, const int& result) {
                QCOMPARE(result, request * 10);
                got << request;
                tickets << ticket;
            },
            &pool, everyRun ? Worker::EveryRun : Worker::Latest);

        quint64 lastTicket = 0;
        for (int request = 1; request <= requests; ++request) {
            const quint64 ticket = worker->Request(request);
            QVERIFY(ticket > lastTicket);
            lastTicket = ticket;
            if (request == 1)
                QVERIFY(runs->started.tryAcquire(1, VarneskTest::ScaledMs(10000)));
        }
        QVERIFY(worker->IsPending());
        if (then == "cancel") {
            worker->Cancel();
            QVERIFY(!worker->IsPending());
        }
        if (then == "destroy") {
            // A chore asked before the end still runs after it.
            worker->Run([&choreRan]() { choreRan = true; });
            worker.reset();
        }
        // The first run ends, and with it whatever it was waited for by.
        runs->firstMayEnd.release();
        QVERIFY(pool.waitForDone(VarneskTest::ScaledMs(10000)));
        QCOMPARE(runs->ended.load(), ran.size());
        // The results posted meanwhile reach the context, or are dropped there.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (worker)
            QCOMPARE(worker->IsPending(), false);
    }
    QCOMPARE(runs->ran, ran);
    QCOMPARE(got, delivered);
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(tickets.at(i), quint64(got.at(i)));
    QCOMPARE(choreRan, then == "destroy");
    // Nothing of the worker holds what the work captured any more but this test.
    QCOMPARE(heldWeak.use_count(), 1L);
}

QTEST_GUILESS_MAIN(TestLatestRequestWorker)
#include "tst_latestrequestworker.moc"
