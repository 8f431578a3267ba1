#include "tickschedule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A sound asked for replaces those not yet started that were due from this long before it on.
constexpr auto ReplaceBefore = std::chrono::milliseconds(10);
// A sound placed again when newer reports move its frame by more than this.
constexpr int64_t MoveFrames = 24;

} // namespace

bool TickSchedule::replaces(const Tick &newer, const Tick &older)
{
    return older.due >= newer.due - ReplaceBefore;
}

void TickSchedule::ask(std::shared_ptr<const Samples> sound, Clock::time_point due)
{
    Tick tick{std::move(sound), due};
    std::erase_if(m_waiting, [&](const Tick &t) { return replaces(tick, t); });
    m_waiting.push_back(std::move(tick));
}

int64_t TickSchedule::frameFor(const StreamClock &clock, Clock::time_point due, int64_t first)
{
    if (due == Clock::time_point())
        return first;
    const int64_t frame = std::llround(clock.frameAt(due));
    if (frame >= first)
        return frame;
    // Late: as soon as it can be, if that is soon enough after its time.
    return clock.timeOf(double(first)) - due <= MostLate ? first : None;
}

int64_t TickSchedule::place(const StreamClock &clock, Clock::time_point now, int64_t handedOver)
{
    if (!clock.known())
        return None;
    // The clock's guess of what the device holds can fall short of what was handed over when
    // its reports jitter; a sound moved there would start again part way through.
    const int64_t first = std::max<int64_t>(clock.firstChangeable(now), handedOver);
    int64_t from = None;
    // Moved by newer reports, unless already taken by the server or kept where they are.
    bool moved = false;
    std::erase_if(m_placed, [&](Tick &tick) {
        if (tick.start < first || tick.kept || tick.due == Clock::time_point())
            return false;
        const int64_t start = frameFor(clock, tick.due, first);
        if (start != None && std::abs(start - tick.start) <= MoveFrames)
            return false;
        from = std::min({from, start, tick.start});
        moved = true;
        tick.start = start;
        return start == None;
    });
    if (moved)
        std::sort(m_placed.begin(), m_placed.end(),
                  [](const Tick &a, const Tick &b) { return a.start < b.start; });

    std::vector<Tick> waiting;
    waiting.swap(m_waiting);
    for (Tick &tick : waiting) {
        std::erase_if(m_placed, [&](const Tick &t) {
            if (t.start < first || !replaces(tick, t))
                return false;
            from = std::min(from, t.start);
            return true;
        });
        tick.start = frameFor(clock, tick.due, first);
        if (tick.start == None)
            continue; // too late for its time: dropped, so that the next keep theirs
        from = std::min(from, tick.start);
        insert(std::move(tick));
    }
    return from;
}

void TickSchedule::insert(Tick tick)
{
    m_busyUntil = std::max(m_busyUntil, tick.start + int64_t(tick.sound->size()));
    const auto at = std::upper_bound(m_placed.begin(), m_placed.end(), tick.start,
                                     [](int64_t start, const Tick &t) { return start < t.start; });
    m_placed.insert(at, std::move(tick));
}

int64_t TickSchedule::takeBack(int64_t first)
{
    m_waiting.clear();
    int64_t from = None;
    std::erase_if(m_placed, [&](const Tick &t) {
        if (t.start < first)
            return false;
        from = std::min(from, t.start);
        return true;
    });
    return from;
}

int64_t TickSchedule::unplace(int64_t heard)
{
    int64_t from = None;
    // Older than those waiting, so ahead of them: a newer request still wins over them.
    std::vector<Tick> again;
    std::erase_if(m_placed, [&](Tick &t) {
        if (t.start < heard)
            return false;
        from = std::min(from, t.start);
        if (std::none_of(m_waiting.begin(), m_waiting.end(),
                         [&](const Tick &w) { return replaces(w, t); }))
            again.push_back(std::move(t));
        return true;
    });
    for (Tick &tick : again)
        tick.kept = false;
    m_waiting.insert(m_waiting.begin(), std::make_move_iterator(again.begin()),
                     std::make_move_iterator(again.end()));
    return from;
}

void TickSchedule::keepPlaced()
{
    for (Tick &tick : m_placed)
        tick.kept = true;
}

void TickSchedule::cutAt(int64_t frame)
{
    // What was rendered of them before frame is handed over already; nothing renders them again.
    std::erase_if(m_placed, [&](const Tick &t) { return t.start < frame; });
}

void TickSchedule::forgetBefore(int64_t first)
{
    while (m_placed.size() > 1 && m_placed[1].start <= first)
        m_placed.pop_front();
    if (m_placed.size() == 1
        && m_placed.front().start + int64_t(m_placed.front().sound->size()) <= first)
        m_placed.pop_front();
}

bool TickSchedule::idle(const StreamClock &clock, Clock::time_point now, int64_t since) const
{
    if (waiting() || !clock.known())
        return false;
    const double idleFrames = clock.rate() * std::chrono::duration<double>(IdleTime).count();
    return clock.frameAt(now) - double(std::max(m_busyUntil, since)) >= idleFrames;
}

void TickSchedule::clear()
{
    m_waiting.clear();
    m_placed.clear();
    m_busyUntil = 0;
}

void TickSchedule::render(int64_t from, size_t frames, float *out) const
{
    std::fill(out, out + frames, 0.0f);
    const int64_t end = from + int64_t(frames);
    for (size_t i = 0; i < m_placed.size(); ++i) {
        const Tick &tick = m_placed[i];
        int64_t until = tick.start + int64_t(tick.sound->size());
        if (i + 1 < m_placed.size())
            until = std::min(until, m_placed[i + 1].start);
        const int64_t a = std::max(from, tick.start), b = std::min(end, until);
        if (a < b)
            std::memcpy(out + (a - from), tick.sound->data() + (a - tick.start),
                        size_t(b - a) * sizeof(float));
    }
}
