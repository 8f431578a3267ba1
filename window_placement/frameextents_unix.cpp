#include "frameextents.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template<class Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool supported(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t what)
{
    const Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, root,
                                                atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM,
                                                0, 4096),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i)
        if (atoms[i] == what)
            return true;
    return false;
}

// Waits for the window's property to change, on a connection that selected its changes; false
// at the deadline.
bool waitForChange(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                   std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        while (const Owned<xcb_generic_event_t> event{xcb_poll_for_event(connection), &std::free}) {
            const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change->window == window
                && change->atom == property)
                return true;
        }
        const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(connection) || poll(&readable, 1, int(left)) <= 0)
            return false;
    }
}

// How long a window manager that offers the request may take to answer it: it sets the
// property within a few milliseconds.
constexpr auto AnswerTime = std::chrono::milliseconds(200);

} // namespace

QMargins FrameExtents::announced(QWindow *window)
{
    // Qt's offscreen platform answers as X11 too, without a connection.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || QGuiApplication::platformName() != QLatin1String("xcb")
        || !window->handle())
        return {};
    // A window manager that did not answer once is not asked again.
    static bool unanswered = false;
    if (unanswered)
        return {};
    // Asked on Qt's connection first: no window manager, or one without the request, costs
    // two round trips and no connection of its own. Atoms hold on every connection.
    xcb_connection_t *qt = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(qt)).data->root;
    const xcb_atom_t request = atom(qt, "_NET_REQUEST_FRAME_EXTENTS");
    if (!supported(qt, root, request))
        return {};
    const xcb_atom_t extents = atom(qt, "_NET_FRAME_EXTENTS");
    // The answer is a change of a property on the window. Qt's connection hands its events to
    // Qt's own queue, so a connection of its own waits for it, woken by the change itself.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    xcb_connection_t *c = connection.get();
    if (xcb_connection_has_error(c))
        return {};
    const auto id = xcb_window_t(window->winId());
    const uint32_t changes = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Also a check that this connection reaches the window's display.
    if (const Owned<xcb_generic_error_t> error{
            xcb_request_check(
                c, xcb_change_window_attributes_checked(c, id, XCB_CW_EVENT_MASK, &changes)),
            &std::free})
        return {};

    // Sent on Qt's connection, after the window's size hints that Qt has not sent yet: the
    // window manager's answer goes by them.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = request;
    xcb_send_event(qt, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(qt);

    if (!waitForChange(c, id, extents, std::chrono::steady_clock::now() + AnswerTime)) {
        unanswered = true;
        return {};
    }
    const Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return {};
    // Left, right, top, bottom, in the screen's pixels.
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    const qreal ratio = window->devicePixelRatio();
    return QMargins(qRound(v[0] / ratio), qRound(v[2] / ratio), qRound(v[1] / ratio),
                    qRound(v[3] / ratio));
}
