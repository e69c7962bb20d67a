/*
 * Sets up and tears down what a fuzz run shares, and gives targets a scratch folder, a file writer
 * and a check that kills the process. Initialize must come first, since WorkFolder aborts without
 * the environment it creates; repeated calls return at once while that environment exists. Finish
 * deletes the logger before the environment.
 */
#include "FuzzSupport.h"

#include "Logger.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace VarneskFuzz {

namespace {

VarneskTest::TestEnvironment* sEnvironment = nullptr;

} // namespace

void Initialize(int* argc, char*** argv)
{
    if (sEnvironment)
        return;
    sEnvironment = new VarneskTest::TestEnvironment;
    Check(sEnvironment->IsValid(), "cannot make the private folders");
    if (!QCoreApplication::instance()) {
        // Static because QCoreApplication keeps references to the argument count and array for as
        // long as it lives.
        static int sArgc = 1;
        static char* sArgv[] = {argv && *argv ? (*argv)[0] : const_cast<char*>("fuzzer"), nullptr};
        Q_UNUSED(argc);
        new QCoreApplication(sArgc, sArgv);
        // The decoders complain about every broken picture; a fuzzer shows only its findings.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    }
    if (!Varnesk::Logger::_global) {
        QSharedPointer<QFile> sink(new QFile("/dev/null"));
        Check(sink->open(QIODevice::WriteOnly), "cannot open /dev/null");
        Varnesk::Logger::_global = new Varnesk::Logger(sink, nullptr);
    }
}

void Finish()
{
    delete Varnesk::Logger::_global;
    delete sEnvironment;
    sEnvironment = nullptr;
}

QString WorkFolder()
{
    Check(sEnvironment != nullptr, "VarneskFuzz::Initialize was not called");
    return sEnvironment->Root();
}

bool WriteFile(const QString& path, const uint8_t* data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    // A short write counts as failure too: 3 of 5 bytes written returns false.
    return file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}

void Check(bool condition, const char* what)
{
    if (condition)
        return;
    fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what);
    // The abort signal, unlike a returned error, is what libFuzzer takes as a crash.
    abort();
}

} // namespace VarneskFuzz
