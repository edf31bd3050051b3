#include "CTavIconEngine.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

CTavIconEngine::CTavIconEngine(const QString& path) : m_path(path), m_pixmap(path)
{
    const QString path2x = path + QStringLiteral("@2x");
    if (QFile::exists(path2x)) {
        m_pixmap2x = QPixmap(path2x);
        // Read with the ratio its name gives; counted here in pixels.
        m_pixmap2x.setDevicePixelRatio(1.0);
    }
}

QSize CTavIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    QSize own = m_pixmap.size();
    if (own.width() > size.width() || own.height() > size.height())
        own.scale(size, Qt::KeepAspectRatio);
    return own;
}

QPixmap CTavIconEngine::drawn(const QSize& logical, qreal scale, QIcon::Mode mode) const
{
    const QSize device = logical * scale;
    const QPixmap& source = scale > 1.0 && !m_pixmap2x.isNull() ? m_pixmap2x : m_pixmap;
    QPixmap pm = source.size() == device ? source
                                         : source.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Disabled and the other modes as the style draws them for any icon.
    if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QStyleOption option;
        option.palette = QApplication::palette();
        const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        if (!generated.isNull())
            pm = generated;
    }
    return pm;
}

QPixmap CTavIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return drawn(actualSize(size, mode, state), 1.0, mode);
}

void CTavIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize logical = actualSize(rect.size(), mode, state);
    QPixmap pm = drawn(logical, scale, mode);
    pm.setDevicePixelRatio(scale);
    QRect target(QPoint(0, 0), logical);
    target.moveCenter(rect.center());
    painter->drawPixmap(target, pm);
}

QIconEngine* CTavIconEngine::clone() const
{
    return new CTavIconEngine(*this);
}

QString CTavIconEngine::key() const
{
    return QStringLiteral("CTavIconEngine");
}

QList<QSize> CTavIconEngine::availableSizes(QIcon::Mode, QIcon::State) const
{
    QList<QSize> sizes{m_pixmap.size()};
    if (!m_pixmap2x.isNull())
        sizes.append(m_pixmap2x.size());
    return sizes;
}

void CTavIconEngine::virtual_hook(int id, void* data)
{
    switch (id) {
    case QIconEngine::IsNullHook:
        *static_cast<bool*>(data) = m_pixmap.isNull();
        return;
    case QIconEngine::ScaledPixmapHook: {
        // Asked for the slot's size in device pixels. The toolkit gives the
        // answer the ratio that makes it fill the slot unless it is exactly
        // as large in one direction: an icon smaller than the slot is put
        // in the middle of a clear pixmap of the slot's size, as the style
        // puts it in the middle of the slot at scale 1.
        auto* arg = static_cast<QIconEngine::ScaledPixmapArgument*>(data);
        const qreal scale = arg->scale > 0 ? arg->scale : 1.0;
        const QSize slot = arg->size;
        const QSize logical = actualSize((QSizeF(slot) / scale).toSize(), arg->mode, arg->state);
        QPixmap pm = drawn(logical, scale, arg->mode);
        if (pm.width() < slot.width() && pm.height() < slot.height()) {
            QPixmap canvas(slot);
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            painter.drawPixmap((slot.width() - pm.width()) / 2, (slot.height() - pm.height()) / 2, pm);
            painter.end();
            pm = canvas;
        }
        arg->pixmap = pm;
        return;
    }
    default:
        QIconEngine::virtual_hook(id, data);
    }
}
