// Opens the library database in a folder and works on its saved story until it is killed:
//   db_story_tool hold <folder>       reads the saved story, prints "loaded <items>", then idles
//   db_story_tool save-loop <folder>  saves a 40-item story over and over, printing "saved <n>"
//   db_story_tool insert-loop <folder> inserts media "m1", "m2", ... of one session, printing
//                                      "inserted <n>" after each insert has returned
#include "DbManager.h"
#include "DbTestSupport.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 1;
    Varnesk::DbManager db(args.at(2));
    if (!db.InitDBManager())
        return 2;

    if (args.at(1) == "hold") {
        bool found = false;
        Varnesk::DbManager::StoryDbEntry story;
        if (!db.GetLastStory(found, story))
            return 3;
        std::printf("loaded %d\n", found ? static_cast<int>(story.highlights.size()) : -1);
        std::fflush(stdout);
        return app.exec();
    }
    if (args.at(1) == "save-loop") {
        Varnesk::DbManager::StoryDbEntry story = DbTest::MakeStory(40, 3);
        for (int pass = 1;; ++pass) {
            story.storyName = QString("pass %1").arg(pass);
            if (!db.SaveStory(story))
                return 3;
            std::printf("saved %d\n", pass);
            std::fflush(stdout);
        }
    }
    if (args.at(1) == "insert-loop") {
        const QDateTime created(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
        for (int n = 1;; ++n) {
            const Varnesk::DbManager::MediaDbEntry entry(QString("m%1").arg(n), {QString("/lib/M%1.MP4").arg(n)}, 0,
                                                         "SN1", "7", QString::number(n), "20240501_090000",
                                                         created);
            if (!db.InsertLocalMedia(entry))
                return 3;
            std::printf("inserted %d\n", n);
            std::fflush(stdout);
        }
    }
    return 1;
}
