/*
 * Keeps one lead in an atomic that readers load without a lock; every change of stream state
 * reaches it through set(), which also tells the waiting callback.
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
    m_resting = false;
    set(lead);
}

void OutputLead::resting()
{
    m_resting = true;
    set(m_running ? Lead(*m_running + StartAllowance) : std::nullopt);
}

void OutputLead::newSink()
{
    // Forgotten even while running, so that a later resting() cannot build on the old sink's lead.
    m_running.reset();
    // A running stream tells its new lead at its next report.
    if (m_resting)
        set(std::nullopt);
}

void OutputLead::silent()
{
    set(std::chrono::nanoseconds{});
}

void OutputLead::set(Lead lead)
{
    const int64_t ns = lead ? lead->count() : Unknown;
    // Only the step from unknown to known calls back: 5 ms then 7 ms calls once, 5 ms, unknown, 7
    // ms twice.
    if (m_ns.exchange(ns, std::memory_order_relaxed) != Unknown || ns == Unknown)
        return;
    std::lock_guard lock(m_readyMutex);
    if (m_ready)
        m_ready();
}

void OutputLead::setReadyCallback(std::function<void()> ready)
{
    // set() stores before it locks, so a lead arriving now may be told twice but is not missed.
    std::lock_guard lock(m_readyMutex);
    m_ready = std::move(ready);
    // Known before it was set: the call it missed.
    if (m_ready && get())
        m_ready();
}
