// Runs one import into the program's library and is killed by tst_importkill in the middle
// of it. Usage: import-kill-child pause|run|load <source>...
//   pause: pauses during the copy of the last source and prints "paused"
//   run:   prints "progress <copied> <total>" as the copy goes on
//   load:  loads the library, prints "loaded <media count>" and ends
// Every mode first prints "db <database path>" and "originals <folder>".
#include "ImportTestSupport.h"
#include "TestServices.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

using namespace Varnesk;
using namespace ImportTest;

namespace {

void Print(const QString& line)
{
    std::fputs(qPrintable(line + "\n"), stdout);
    std::fflush(stdout);
}

// Prints the import's progress for the parent.
class ProgressPrinter : public QObject
{
    Q_OBJECT
public slots:
    void OnTotal(qint64 copied, qint64 total) { Print(QString("progress %1 %2").arg(copied).arg(total)); }
    void OnFinished() { Print("finished"); }
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    VarneskTest::TestServices services("korvane.killtest");
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    const QString mode = arguments.first();

    TestLibrary library;
    if (!library.Open())
        return 3;
    Print("db " + library.Db()->GetDbFilepath());
    Print("originals " + library.Originals());
    if (mode == "load") {
        Print(QString("loaded %1").arg(library.Library()->GetLibraryMediaList().size()));
        return 0;
    }

    MediaFileList media;
    for (const QString& path : arguments.mid(1))
        media << MediaFile(path);
    LibraryImporter* importer = library.Library()->CreateImporter("KILL-SN");
    ProgressPrinter printer;
    QObject::connect(importer, SIGNAL(TotalImportProgress(qint64,qint64)), &printer, SLOT(OnTotal(qint64,qint64)));
    QObject::connect(importer, SIGNAL(Finished(LibraryImporter::ImportResult)), &printer, SLOT(OnFinished()));
    PauseAt* pause = nullptr;
    if (mode == "pause")
        pause = new PauseAt(importer, QFileInfo(media.last().GetFiles().value(0)).fileName(), 4 * 1024 * 1024);
    const int mediaBefore = library.Library()->GetLibraryMediaList().size();
    importer->Import(media);

    // "paused" once the copy waits in the last source and the library has taken every
    // earlier media: their rows reach it through queued calls, after their copies end.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll, &library, pause, mediaBefore, &media]() {
        if (pause && pause->paused &&
            library.Library()->GetLibraryMediaList().size() >= mediaBefore + media.size() - 1) {
            poll.stop();
            Print("paused");
        }
    });
    poll.start(5);
    return app.exec();
}

#include "import_kill_child.moc"
