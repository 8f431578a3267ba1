#include "outputlead.h"

OutputLead::Lead OutputLead::get() const
{
    const int64_t ns = m_ns.load(std::memory_order_relaxed);
    if (ns == Unknown)
        return std::nullopt;
    return std::chrono::nanoseconds(ns);
}

void OutputLead::set(Lead lead)
{
    m_ns.store(lead ? lead->count() : Unknown, std::memory_order_relaxed);
}
