/*
 * Prepares everything for a crash dump in normal context, so that the signal handler only has to
 * write it. The constructor fixes the folder, id and path, sets up the alternate stack and
 * installs the handlers; each early return leaves the writer not installed. On a crash the handler
 * takes the writer out of sCurrent, writes the dump, calls back, restores the earlier actions and
 * raises the signal again. WriteMinidump shares the same dump routine but uses its own id, leaving
 * the prepared crash path unused.
 */
#include "CrashDumpWriter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Varnesk {

namespace {

const int KSignals[5] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
const size_t KStackSize = 256 * 1024;

// The writer whose dump the next crash writes; taken (set to null) by the first crash.
std::atomic<CrashDumpWriter*> sCurrent{nullptr};
// Set by the first crash: a crash on another thread meanwhile waits for the process to end.
std::atomic<bool> sCrashing{false};

size_t TextLength(const char* text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

// write() may take only part of the data or be interrupted by a signal, so the loop goes on from
// the first unwritten byte.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool WriteText(int fd, const char* text)
{
    return WriteAll(fd, text, TextLength(text));
}

// Digits are filled in from the end of the buffer: 11 in base 10 puts "1" at 31 and "1" at 30,
// then writes the last two bytes. The do-while makes zero come out as "0". 32 places are enough
// for 64 bits in the bases used, 10 and 16.
bool WriteNumber(int fd, unsigned long long value, unsigned base)
{
    char digits[32];
    int position = sizeof(digits);
    do {
        digits[--position] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value > 0 && position > 0);
    return WriteAll(fd, digits + position, sizeof(digits) - static_cast<size_t>(position));
}

} // namespace

CrashDumpWriter::CrashDumpWriter(const QString& dumpFolder, Callback callback, void* context)
    : _callback(callback), _context(context)
{
    const QByteArray folder = QFile::encodeName(QDir::cleanPath(dumpFolder));
    // Room for "/", the 32-digit id, ".dmp" and the NUL byte.
    if (folder.isEmpty() || folder.size() + 40 >= KPathCapacity || !QDir().mkpath(dumpFolder))
        return;
    struct stat info;
    // lstat does not follow a symbolic link, so a link in place of the folder is refused, as is a
    // folder of another user. chmod narrows a folder that existed before with wider rights.
    if (lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        chmod(folder.constData(), 0700) != 0)
        return;
    std::memcpy(_folder, folder.constData(), static_cast<size_t>(folder.size()) + 1);
    if (!NewDumpId(_crashId))
        return;
    std::snprintf(_crashPath, sizeof(_crashPath), "%s/%s.dmp", _folder, _crashId);

    // The first call loads the unwinder, which must not happen inside the signal handler.
    void* frames[4];
    backtrace(frames, 4);

    // After a stack overflow the normal stack has no room left for a handler, so SA_ONSTACK below
    // makes it run on this memory.
    _stackMemory = std::malloc(KStackSize);
    if (!_stackMemory)
        return;
    stack_t stack = {};
    stack.ss_sp = _stackMemory;
    stack.ss_size = KStackSize;
    if (sigaltstack(&stack, nullptr) != 0)
        return;

    struct sigaction action = {};
    action.sa_sigaction = &CrashDumpWriter::HandleSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Remembers for each signal whether its earlier action was obtained, so that RestoreActions
    // never puts back an unfilled entry.
    for (int i = 0; i < 5; ++i)
        _previousSaved[i] = sigaction(KSignals[i], &action, &_previous[i]) == 0;
    sCurrent.store(this);
    _installed = true;
}

CrashDumpWriter::~CrashDumpWriter()
{
    CrashDumpWriter* self = this;
    // Clears sCurrent only while it still points here. This comes before the actions are restored,
    // so a signal arriving in between finds no writer and takes the default action.
    sCurrent.compare_exchange_strong(self, nullptr);
    RestoreActions();
    if (_stackMemory) {
        stack_t current = {};
        // Only the alternate stack that is ours is switched off.
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == _stackMemory) {
            stack_t off = {};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
            std::free(_stackMemory);
        }
        _stackMemory = nullptr;
    }
}

void CrashDumpWriter::RestoreActions()
{
    for (int i = 0; i < 5; ++i) {
        if (_previousSaved[i])
            sigaction(KSignals[i], &_previous[i], nullptr);
        // Makes a second call do nothing: after a crash the handler has already restored the
        // actions when the destructor gets here.
        _previousSaved[i] = false;
    }
}

// Turns 16 random bytes into 32 lower-case hex digits, two for each byte (0xa7 becomes "a7"). The
// caller's buffer must hold 33 characters, counting the NUL byte.
bool CrashDumpWriter::NewDumpId(char* id)
{
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof(bytes)) {
        const ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        filled += static_cast<size_t>(got);
    }
    for (size_t i = 0; i < sizeof(bytes); ++i) {
        id[2 * i] = "0123456789abcdef"[bytes[i] >> 4];
        id[2 * i + 1] = "0123456789abcdef"[bytes[i] & 0xf];
    }
    id[32] = '\0';
    return true;
}

bool CrashDumpWriter::WriteMinidump()
{
    if (!_installed)
        return false;
    char id[33];
    char path[KPathCapacity];
    if (!NewDumpId(id))
        return false;
    std::snprintf(path, sizeof(path), "%s/%s.dmp", _folder, id);
    // Signal 0 and a null address mark a dump that was asked for, not caused by a crash.
    const bool written = WriteDump(path, 0, nullptr);
    if (_callback)
        _callback(_folder, id, _context, written);
    return written;
}

bool CrashDumpWriter::WriteDump(const char* path, int signalNumber, const void* address) const
{
    // Async-signal-safe from here on: open, write, read, close and the prepared backtrace.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteText(fd, "Signal: ") && WriteNumber(fd, static_cast<unsigned>(signalNumber), 10) &&
              WriteText(fd, "\nAddress: 0x") &&
              WriteNumber(fd, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)), 16) &&
              WriteText(fd, "\nFrames:\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    // Writes straight to the descriptor, because backtrace_symbols() would allocate memory, which
    // a crash inside the allocator cannot survive.
    if (ok && count > 0)
        backtrace_symbols_fd(frames, count, fd);
    ok = ok && WriteText(fd, "Maps:\n");
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(maps, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || !WriteAll(fd, buffer, static_cast<size_t>(got)))
                break;
        }
        close(maps);
    }
    // close() stands first so that it runs even when an earlier write failed.
    return close(fd) == 0 && ok;
}

void CrashDumpWriter::HandleSignal(int signalNumber, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    // The exchange lets just one thread get the writer, so the prepared path is written once.
    CrashDumpWriter* writer = sCurrent.exchange(nullptr);
    if (writer) {
        sCrashing.store(true);
        const bool written = writer->WriteDump(writer->_crashPath, signalNumber, info ? info->si_addr : nullptr);
        if (writer->_callback)
            writer->_callback(writer->_folder, writer->_crashId, writer->_context, written);
        writer->RestoreActions();
    } else if (sCrashing.load()) {
        // Another thread handles its crash and then ends the process.
        for (;;)
            pause();
    } else {
        // No writer and no crash being handled: the default action is set, so the signal raised
        // below ends the process instead of coming back here.
        signal(signalNumber, SIG_DFL);
    }
    errno = savedErrno;
    // Delivered once the handler returns, to the earlier action (or the default): the
    // process still ends by this signal.
    raise(signalNumber);
}

} // namespace Varnesk
