#pragma once

// The side of a copy of the test program that ClosingCopy follows: it watches for the point of
// its work at which it asks to close, prints its line there, and answers the question the
// window asks. Tests that include this link the program's dialogs and QtWidgets.

#include "PopUpDialog.h"

#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace VarneskTest {

// Prints a line for the test that follows this copy, at once.
inline void PrintLine(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// Runs `act` once `reached` holds, looked at every millisecond on this thread's event loop,
// after printing `line` (none when empty).
inline void WhenReached(QObject* parent, std::function<bool()> reached, const QByteArray& line,
                        std::function<void()> act)
{
    auto* watch = new QTimer(parent);
    watch->setInterval(1);
    QObject::connect(watch, &QTimer::timeout, [watch, reached, line, act]() {
        if (!reached())
            return;
        watch->stop();
        watch->deleteLater();
        if (!line.isEmpty())
            PrintLine(line);
        act();
    });
    watch->start();
}

// Answers the next pop-up's button of this text, whenever it shows: adds the pop-up's title to
// `titles`, prints `line` (none when empty) and clicks.
inline void AnswerPopUp(QObject* parent, const QString& text, QStringList* titles = nullptr,
                        const QByteArray& line = QByteArray())
{
    auto* answer = new QTimer(parent);
    answer->setInterval(5);
    QObject::connect(answer, &QTimer::timeout, [answer, text, titles, line]() {
        Varnesk::PopUpDialog* box = Varnesk::PopUpDialog::ActivePopUp();
        for (QPushButton* button : box ? box->findChildren<QPushButton*>() : QList<QPushButton*>()) {
            if (button->isVisible() && button->text() == text) {
                answer->stop();
                if (titles)
                    *titles << box->GetDialogTitle();
                if (!line.isEmpty())
                    PrintLine(line);
                button->click();
                return;
            }
        }
    });
    answer->start();
}

} // namespace VarneskTest
