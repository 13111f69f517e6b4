// SPDX-License-Identifier: GPL-3.0-or-later
#include "SignalPipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
// Read by the handler, which may touch nothing wider than this.
volatile std::sig_atomic_t handlerWriteEnd = -1;

constexpr unsigned char wakeByte = 0;

bool makeNonBlockingAndPrivate (int fd)
{
    // Non-blocking, so that a full pipe never holds a handler up; close-on-exec, so that
    // no program started from here inherits it.
    const int flags = fcntl (fd, F_GETFL);
    return flags >= 0 && fcntl (fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl (fd, F_SETFD, FD_CLOEXEC) == 0;
}

void writeByte (int fd, unsigned char byte) noexcept
{
    // A failed write has no one to report to: a handler cannot, and a full pipe already
    // holds a byte that wakes the reader.
    while (write (fd, &byte, 1) < 0 && errno == EINTR)
    {
    }
}
}

SignalPipe::SignalPipe()
{
    int ends[2] {};

    if (pipe (ends) != 0)
        return;

    if (! makeNonBlockingAndPrivate (ends[0]) || ! makeNonBlockingAndPrivate (ends[1]))
    {
        close (ends[0]);
        close (ends[1]);
        return;
    }

    readEnd = ends[0];
    writeEnd = ends[1];
    handlerWriteEnd = writeEnd;
}

SignalPipe::~SignalPipe()
{
    if (! isOpen())
        return;

    // The handler lets go first, so that it never writes into a closed, perhaps reused, fd.
    if (handlerWriteEnd == writeEnd)
        handlerWriteEnd = -1;

    close (readEnd);
    close (writeEnd);
}

void SignalPipe::carry (int signalNumber) noexcept
{
    // The interrupted code may be reading errno just now.
    const int savedErrno = errno;
    const int fd = handlerWriteEnd;

    if (fd >= 0)
        writeByte (fd, static_cast<unsigned char> (signalNumber));

    errno = savedErrno;
}

int SignalPipe::waitForSignal (int timeoutMs)
{
    if (! isOpen())
        return 0;

    pollfd ready { readEnd, POLLIN, 0 };

    if (poll (&ready, 1, timeoutMs) <= 0)
        return 0;

    unsigned char byte = wakeByte;
    return read (readEnd, &byte, 1) == 1 ? byte : 0;
}

void SignalPipe::wake() noexcept
{
    if (isOpen())
        writeByte (writeEnd, wakeByte);
}
