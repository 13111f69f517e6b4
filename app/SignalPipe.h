// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** A pipe that carries signals out of their handlers: the handler writes the signal's
    number into it, which is about all a handler may safely do, and a thread of the
    program's own reads it out and acts on it with no such limits. POSIX only. The
    handler writes into the most recently opened pipe, so there is one at a time. */
class SignalPipe final
{
public:
    SignalPipe();
    ~SignalPipe();

    SignalPipe (const SignalPipe&) = delete;
    SignalPipe& operator= (const SignalPipe&) = delete;

    /** False when the system gave no pipe: then no signal can be carried. */
    bool isOpen() const noexcept { return readEnd >= 0; }

    /** For a signal handler (async-signal-safe): writes the signal's number into the open
        pipe. A signal that finds the pipe full is dropped: the reader has plenty of the
        same still to read. */
    static void carry (int signalNumber) noexcept;

    /** Waits at most timeoutMs for a signal: its number, or 0 after the time-out or after
        wake(). Only one thread reads. */
    int waitForSignal (int timeoutMs);

    /** Ends a wait at once, with 0: how the reader is stopped. */
    void wake() noexcept;

private:
    int readEnd = -1;
    int writeEnd = -1;
};
