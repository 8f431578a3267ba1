#include "cellwatch.h"

#include "sinkrecording.h"

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>

namespace {

// The highlight is the cell's text in cyan; a few of its pixels are enough.
bool cyan(xcb_connection_t *c, xcb_window_t root, const QRect &cell)
{
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(cell.x()), int16_t(cell.y()),
                      uint16_t(cell.width()), uint16_t(cell.height()), ~0u),
        nullptr);
    if (!image)
        return false;
    const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image));
    const int count = xcb_get_image_data_length(image) / 4;
    int found = 0;
    for (int p = 0; p < count; ++p) {
        const uint32_t r = (pixels[p] >> 16) & 0xff, g = (pixels[p] >> 8) & 0xff,
                       b = pixels[p] & 0xff;
        found += r < 80 && g > 200 && b > 200;
    }
    free(image);
    return found > 20;
}

} // namespace

CellWatch::CellWatch(const QList<QRect> &cells) : m_cells(cells) { }

CellWatch::~CellWatch()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CellWatch::start()
{
    m_times.clear();
    // Never moved while the watch runs, so a step's time can be read once it is seen.
    m_times.reserve(size_t(m_cells.size()) + 1);
    m_seen = 0;
    m_stop = false;
    m_thread = std::thread(&CellWatch::run, this);
}

double CellWatch::waitForStep(int k, double seconds)
{
    const double until = SinkRecording::now() + seconds;
    while (m_seen <= k && SinkRecording::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_seen > k ? m_times[size_t(k)] : std::nan("");
}

std::vector<double> CellWatch::finish(double seconds)
{
    const double until = SinkRecording::now() + seconds;
    while (m_seen <= m_cells.size() && SinkRecording::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    return m_times;
}

void CellWatch::run()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const double began = SinkRecording::now();
    long polls = 0;
    double before = began;
    // Step k lights cell k; the last step puts the last cell out.
    for (int k = 0; k <= m_cells.size() && !m_stop;) {
        const bool last = k == m_cells.size();
        const bool lit = cyan(c, root, m_cells[last ? k - 1 : k]);
        const double after = SinkRecording::now();
        ++polls;
        if (lit != last) {
            // Between the poll before, which did not see it, and this one's reply.
            m_times.push_back((before + after) / 2);
            m_seen = ++k;
        }
        before = after;
    }
    m_pollRate = polls / std::max(1e-3, SinkRecording::now() - began);
    xcb_disconnect(c);
}
