#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>

namespace VarneskTest {

class OwnTimeClock;

// A copy of the test program started in a mode of its own (its arguments) that does some
// work, asks its window to close at a chosen point and prints a line when it asks ("CLOSING",
// see ClosingWindow.h for the copy's side); the test follows it: whether the line came, how
// long the copy took to end after it (in wall time and in its main thread's own time) and
// what it printed. A copy that neither prints the line nor ends in time has its threads'
// call stacks printed (gdb, when there is one) before it is killed. The copy's error output
// goes to the test's.
class ClosingCopy
{
public:
    explicit ClosingCopy(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // A copy still running is killed.
    ~ClosingCopy();
    ClosingCopy(const ClosingCopy&) = delete;
    ClosingCopy& operator=(const ClosingCopy&) = delete;

    // Starts the copy with these arguments; false when it does not start.
    bool Start(const QStringList& arguments);
    // Waits for the line (120 s, scaled); false when the copy ended without it or did not print
    // it in time (it is killed then). The time to the end counts from the line on.
    bool WaitForLine(const QByteArray& line = "CLOSING");
    // Waits for the copy's end after the line (60 s, scaled); false when it did not end in time
    // (it is killed then).
    bool WaitForEnd();
    // True when the copy ended by itself with exit code 0.
    bool EndedWell() const;

    // What the copy printed so far.
    QByteArray Output() const { return m_output; }
    // From the line to the copy's end: wall time, and the own time of its main thread.
    qint64 ClosingMs() const { return m_closingMs; }
    qint64 OwnMs() const { return m_ownMs; }
    QProcess& Process() { return m_process; }

private:
    // Prints what the copy printed and its call stacks to the test's output, then kills it.
    void DumpAndKill(const char* why);

    QProcess m_process;
    QByteArray m_output;
    qint64 m_lineAt = 0;
    qint64 m_closingMs = -1;
    qint64 m_ownMs = -1;
    std::unique_ptr<OwnTimeClock> m_own;
};

} // namespace VarneskTest
