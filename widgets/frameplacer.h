#ifndef FRAMEPLACER_H
#define FRAMEPLACER_H

#include <QMargins>
#include <QObject>

class QWidget;

// Centres a top-level window, frame included, and places it again once the window manager has
// put its frame round it: only then are the frame's margins known. It stops at the first
// placement with a known frame, or soon after the window appears without one.
class FramePlacer : public QObject
{
public:
    static constexpr char Name[] = "framePlacer";

    explicit FramePlacer(QWidget *window);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchFrame();
    void place();
    QMargins frameMargins() const;

    QWidget *m_window;
    QMargins m_margins;
    bool m_placed = false;
};

#endif
