#ifndef FRAMEPLACER_H
#define FRAMEPLACER_H

#include <QMargins>
#include <QObject>
#include <QSize>

#include <optional>
#include <utility>

class QWidget;

// Centres a top-level window, frame included, and places it again once the window manager has
// put its frame round it: only then are the frame's margins known, unless the window manager
// tells them before the window appears. It stops at the first placement with a known frame, or
// soon after the window appears without one. It places through the QWindow: QWidget's own idea
// of the frame (frameGeometry(), and move(), which goes by it) can lag behind the window
// manager's.
class FramePlacer : public QObject
{
public:
    explicit FramePlacer(QWidget *window);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchFrame();
    void place();

    QWidget *m_window;
    // The margins the window manager announced before the first show, once asked.
    std::optional<QMargins> m_announced;
    // The margins and the size of the last placement.
    std::optional<std::pair<QMargins, QSize>> m_placedWith;
};

#endif
