#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace ImportTest {

// Answers every message box the program opens with its default button and records its
// title and text, so that code that shows modal pop-ups can run in a test.
class DialogAnswerer : public QObject
{
    Q_OBJECT
public:
    DialogAnswerer();
    QList<QStringList> shown; // title, text

private slots:
    void OnTick();

private:
    QTimer m_timer;
};

} // namespace ImportTest
