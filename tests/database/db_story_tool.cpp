// Opens the library database in a folder and works on its saved story until it is killed:
//   db_story_tool hold <folder>       reads the saved story, prints "loaded <items>", then idles
//   db_story_tool save-loop <folder>  saves a 40-item story over and over, printing "saved <n>"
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
    return 1;
}
