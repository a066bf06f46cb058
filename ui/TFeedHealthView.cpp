#include "ui/TFeedHealthView.h"

#include "content/TLiveDataSource.h"
#include "feeds/TFeedHealth.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

TFeedHealthView TFeedHealthView::Of(const TBaseDataSource* Source, const QDateTime& Now)
{
    TFeedHealthView view;
    const auto* live = dynamic_cast<const TLiveDataSource*>(Source);
    const auto* reporter = live ? dynamic_cast<const IFeedHealthSource*>(live->Source.get()) : nullptr;
    if (!reporter)
        return view;
    const TFeedHealth& health = reporter->Health();
    const int periodMs = reporter->HealthPeriodMs();
    view.Valid = true;
    view.Revision = health.Revision();
    view.Hint = health.Describe(Now, periodMs);
    switch (health.StateAt(Now, periodMs)) {
    case fhHealthy:
        if (periodMs > 0) {
            view.Colour = QColor(0, 150, 40);
            view.Label = QStringLiteral("OK");
        } else {
            view.Colour = QColor(128, 128, 128);
            view.Label = QStringLiteral("Manual");
        }
        break;
    case fhLate:
        view.Colour = QColor(230, 140, 0);
        view.Label = QStringLiteral("Late");
        break;
    case fhRateLimited:
        view.Colour = QColor(230, 140, 0);
        view.Label = QStringLiteral("Limited");
        break;
    case fhFailing:
        view.Colour = QColor(210, 0, 0);
        view.Label = QStringLiteral("Failing");
        break;
    case fhNeverRefreshed:
        view.Colour = QColor(128, 128, 128);
        view.Label = periodMs > 0 ? QStringLiteral("Waiting") : QStringLiteral("Off");
        break;
    }
    return view;
}

QIcon TFeedHealthView::Lamp(const QColor& Colour, int Size)
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(50, 50, 50), 1));
    painter.setBrush(Colour);
    const qreal inset = Size >= 16 ? 2.5 : 1.5;
    painter.drawEllipse(QRectF(inset, inset, Size - 2 * inset, Size - 2 * inset));
    return QIcon(pixmap);
}
