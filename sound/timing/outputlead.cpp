/*
 * Holds the lead as one atomic nanosecond count with a sentinel for unknown; every change goes
 * through set(), which calls the ready callback only on the step from unknown to known.
 */
#include "outputlead.h"

OutputLead::Lead OutputLead::get() const
{
    const int64_t ns = m_ns.load(std::memory_order_relaxed);
    if (ns == Unknown)
        return std::nullopt;
    return std::chrono::nanoseconds(ns);
}

void OutputLead::running(std::chrono::nanoseconds lead)
{
    m_running = lead;
    set(lead);
}

void OutputLead::resting()
{
    set(m_running ? Lead(*m_running + m_startAllowance) : std::nullopt);
}

void OutputLead::newSink(bool stopped)
{
    // A running stream keeps telling the old lead until running() replaces it; resting() before
    // then gives unknown.
    m_running.reset();
    if (stopped)
        set(std::nullopt);
}

void OutputLead::silent()
{
    set(std::chrono::nanoseconds{});
}

void OutputLead::set(Lead lead)
{
    const int64_t ns = lead ? lead->count() : Unknown;
    // The exchange hands back the old value, so a change from 10 ms to 12 ms calls nothing.
    if (m_ns.exchange(ns, std::memory_order_relaxed) != Unknown || ns == Unknown)
        return;
    std::lock_guard lock(m_readyMutex);
    if (m_ready)
        m_ready();
}

void OutputLead::setReadyCallback(std::function<void()> ready)
{
    // set() stores before it locks, so a lead arriving meanwhile is seen here or there, possibly
    // both: the callback must bear a second call, and must not call this method, as the mutex is
    // not recursive.
    std::lock_guard lock(m_readyMutex);
    m_ready = std::move(ready);
    // Known before it was set: the call it missed.
    if (m_ready && get())
        m_ready();
}
