#include "setup.h"

#include "mod1.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QResource>

namespace Setup {

namespace {

// The window's icon from raw pixels (assets/make_assets.py): decoding PNG files here would load
// the image-format plugins before the first paint. The larger sizes come from the icon theme.
QIcon windowIcon()
{
    const QByteArray data
        = QResource(QStringLiteral(":/icons/window-icons.rgba")).uncompressedData();
    QIcon icon;
    for (qsizetype at = 0; at < data.size();) {
        const int size = quint8(data[at]);
        const qsizetype bytes = qsizetype(size) * size * 4;
        if (size == 0 || at + 1 + bytes > data.size())
            break;
        const QImage image(reinterpret_cast<const uchar *>(data.constData() + at + 1), size, size,
                           size * 4, QImage::Format_RGBA8888);
        icon.addPixmap(QPixmap::fromImage(image.copy()));
        at += 1 + bytes;
    }
    return icon;
}

// Makes a style's icon the first time it is painted. Made at once, the menu bar's overflow
// button's icon decodes PNG files, and finding their format loads every image-format plugin.
class LazyStyleIcon : public QIconEngine
{
public:
    LazyStyleIcon(const QStyle *style, QStyle::StandardPixmap which)
        : m_style(style), m_which(which)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QIconEngine *clone() const override { return new LazyStyleIcon(m_style, m_which); }

private:
    const QIcon &icon()
    {
        if (m_icon.isNull())
            m_icon = m_style->standardIcon(m_which);
        return m_icon;
    }

    const QStyle *m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
};

// The platform's style, with the overflow buttons' icons made when first shown.
class Style : public QProxyStyle
{
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option,
                       const QWidget *widget) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton
            || which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new LazyStyleIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

// Waits for the first press of a key or a mouse button, the earliest sign that a sound may be
// wanted: START plays its first tick 50 ms after it, and loading takes a few milliseconds.
class FirstInput : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress
            || type == QEvent::TouchBegin) {
            Mod1::loadSound();
            deleteLater();
            qApp->removeEventFilter(this);
        }
        return false;
    }
};

// A screen reader can press START with no key or button of this program's: load the sound as
// soon as one attaches.
class AssistiveTechnology : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            Mod1::loadSound();
    }
};

} // namespace

void beforeApplication()
{
    // The program takes no text, so it needs no input method; loading one costs start-up time.
    qputenv("QT_IM_MODULE", "none");
}

void application()
{
    QApplication::setStyle(new Style);
    QGuiApplication::setWindowIcon(windowIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Tamakazu"));
}

void loadSoundOnFirstInput()
{
    qApp->installEventFilter(new FirstInput(qApp));
    static AssistiveTechnology observer;
    QAccessible::installActivationObserver(&observer);
    if (QAccessible::isActive())
        Mod1::loadSound();
}

} // namespace Setup
