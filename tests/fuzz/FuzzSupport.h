#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares. A target is one function that takes an input and hands
// it to a reader of outside input the way the program does; the libFuzzer executables and
// the regression replay test call the same functions.
namespace VarneskFuzz {

// Once per process: an application object (unless one exists), private HOME and XDG
// folders, and a process logger that writes to nothing, so every log line is still built.
void Initialize(int* argc, char*** argv);
// Removes what Initialize made (the replay test; a fuzzer's folder goes with its run).
void Finish();
// A private folder of this process, made by Initialize.
QString WorkFolder();
bool WriteFile(const QString& path, const uint8_t* data, size_t size);
// Stops the process with the message when a property of a reader's result does not hold,
// so that the fuzzer keeps the input as a finding.
void Check(bool condition, const char* what);

// The targets, by name: "caminfo", "config", "exif", "kvmp4", "kvmp4table", "sensor",
// "account", "manifest", "package", "volumelabel", "movie", "librarydb", "cardscan".
int AccountInput(const uint8_t* data, size_t size);
int CamInfoInput(const uint8_t* data, size_t size);
int CardScanInput(const uint8_t* data, size_t size);
int ConfigInput(const uint8_t* data, size_t size);
int ExifInput(const uint8_t* data, size_t size);
int LibraryDbInput(const uint8_t* data, size_t size);
int ManifestInput(const uint8_t* data, size_t size);
int MovieInput(const uint8_t* data, size_t size);
int Mp4Input(const uint8_t* data, size_t size);
int Mp4TableInput(const uint8_t* data, size_t size);
int PackageInput(const uint8_t* data, size_t size);
int SensorInput(const uint8_t* data, size_t size);
int VolumeLabelInput(const uint8_t* data, size_t size);

} // namespace VarneskFuzz

// Each target's source ends with this: the libFuzzer entry points of its executable. The
// replay test compiles every target into one program and leaves them out.
#ifdef VARNESK_FUZZ_ENTRY
#define VARNESK_FUZZ_TARGET(function)                                                    \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                         \
    {                                                                                    \
        VarneskFuzz::Initialize(argc, argv);                                             \
        return 0;                                                                        \
    }                                                                                    \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)              \
    {                                                                                    \
        return function(data, size);                                                     \
    }
#else
#define VARNESK_FUZZ_TARGET(function)
#endif
