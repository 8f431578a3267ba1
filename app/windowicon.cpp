#include "windowicon.h"

#include <QImage>
#include <QPixmap>
#include <QResource>

namespace WindowIcon {

QIcon fromRawPixels()
{
    // One byte of size, then size x size RGBA pixels, for each size.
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

} // namespace WindowIcon
