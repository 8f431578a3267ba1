#ifndef FAKESOUND_H
#define FAKESOUND_H

#include "soundplayer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// The sound's stand-in: plays nothing, records each request with the time it came and the time
// it is due, and each request that takes sounds back with its time, from the clock's start, and
// counts the prepares. Its lead is 0 unless a test sets another, or none, and it tells when the
// lead turns known as the sound does.
class FakeSound : public SoundPlayer
{
public:
    using Lead = std::optional<std::chrono::nanoseconds>;

    struct Call
    {
        QByteArray name;
        double ms;
        double dueMs;
    };

    FakeSound() { clock.start(); }
    void ask(SoundRequest request) override
    {
        const double ms = clock.nsecsElapsed() / 1e6;
        switch (request.kind) {
        case SoundRequest::Kind::Play: {
            const std::chrono::duration<double, std::milli> ahead
                = request.due - std::chrono::steady_clock::now();
            calls.append({QByteArray::fromStdString(request.fileName), ms, ms + ahead.count()});
            break;
        }
        case SoundRequest::Kind::Stop:
            stops.append(ms);
            break;
        case SoundRequest::Kind::Prepare:
            ++prepares;
            break;
        }
    }
    Lead lead() const override
    {
        std::lock_guard lock(m_leadMutex);
        return m_lead;
    }
    void setReadyCallback(std::function<void()> ready) override
    {
        std::lock_guard lock(m_readyMutex);
        m_ready = std::move(ready);
        if (m_ready && lead())
            m_ready();
    }
    // From any thread, as the sound's own threads do: a lead that turns known is told there.
    void setLead(Lead lead)
    {
        Lead was;
        {
            std::lock_guard lock(m_leadMutex);
            was = std::exchange(m_lead, lead);
        }
        std::lock_guard lock(m_readyMutex);
        if (!was && lead && m_ready)
            m_ready();
    }

    QElapsedTimer clock;
    QList<Call> calls;
    QList<double> stops;
    int prepares = 0;

private:
    mutable std::mutex m_leadMutex;
    Lead m_lead = std::chrono::nanoseconds{};
    std::mutex m_readyMutex; // held while the callback runs, as the sound's is
    std::function<void()> m_ready;
};

#endif
