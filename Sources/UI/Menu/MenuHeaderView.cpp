#include "UI/Menu/MenuHeaderView.h"

#include "Support/CountText.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <cmath>

namespace moxly {

namespace {

constexpr int padX = 14;
constexpr int padY = 6;
constexpr int spacing = 4;
constexpr int rowSpacing = 6;

// Drawn by hand so that the state text stays on one line (elided) and the look is the same in
// every style.
class Header final : public QWidget {
public:
    Header(QString status, QString summary) : status_(std::move(status)), summary_(std::move(summary))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(QStringLiteral("Moxly: ") + status_);
        setAccessibleDescription(summary_);
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override
    {
        return {MenuHeaderView::width, padY + rowHeight() + spacing + QFontMetrics(small_).height() + padY};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int row = rowHeight();
        int x = padX;
        const qreal mid = padY + row / 2.0;

        p.setPen(Qt::NoPen);
        p.setBrush(MenuHeaderView::dotColor(status_));
        p.drawEllipse(QRectF(x, mid - MenuHeaderView::dotSide / 2.0, MenuHeaderView::dotSide, MenuHeaderView::dotSide));
        x += MenuHeaderView::dotSide + rowSpacing;

        const QFontMetrics nameMetrics(name_);
        p.setFont(name_);
        p.setPen(Theme::primary());
        p.drawText(QRect(x, padY, nameMetrics.horizontalAdvance(name()) + 1, row), Qt::AlignLeft | Qt::AlignVCenter, name());
        x += nameMetrics.horizontalAdvance(name()) + rowSpacing;

        const QFontMetrics statusMetrics(statusFont_);
        const int room = width() - padX - x;
        p.setFont(statusFont_);
        p.setPen(Theme::secondary());
        p.drawText(QRect(x, padY, room, row), Qt::AlignLeft | Qt::AlignVCenter,
                   statusMetrics.elidedText(status_, Qt::ElideRight, room));

        p.setFont(small_);
        p.drawText(QRect(padX, padY + row + spacing, width() - 2 * padX, QFontMetrics(small_).height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small_).elidedText(summary_, Qt::ElideRight, width() - 2 * padX));
    }

private:
    static QString name() { return QStringLiteral("Moxly"); }
    int rowHeight() const
    {
        return std::max({QFontMetrics(name_).height(), QFontMetrics(statusFont_).height(), MenuHeaderView::dotSide});
    }

    QString status_;
    QString summary_;
    QFont name_ = Typography::system(13, QFont::DemiBold);
    QFont statusFont_ = Typography::system(12);
    QFont small_ = Typography::system(11);
};

} // namespace

QWidget* MenuHeaderView::make(const QString& status, int64_t words, double minutes)
{
    return new Header(status, summary(words, minutes));
}

QString MenuHeaderView::minutesString(double minutes)
{
    if (minutes < 1)
        return QString::number(int64_t(std::trunc(minutes * 60))) + u's';
    if (minutes < 60)
        return QString::number(int64_t(std::round(minutes))) + QStringLiteral(" min");
    return QString::asprintf("%.1f h", minutes / 60);
}

QString MenuHeaderView::summary(int64_t words, double minutes)
{
    if (words == 0)
        return QStringLiteral("No words completed yet today");
    return CountText::of(words, QStringLiteral("word"), QStringLiteral("words")) + QStringLiteral(" completed today · ")
        + minutesString(minutes) + QStringLiteral(" saved");
}

QColor MenuHeaderView::dotColor(const QString& status)
{
    return status.startsWith(QStringLiteral("Active")) ? Theme::good() : Theme::warn();
}

QIcon MenuHeaderView::dotIcon(const QString& status)
{
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        const int side = qRound(16 * dpr);
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        {
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(dotColor(status));
            const qreal d = dotSide * dpr;
            p.drawEllipse(QRectF((side - d) / 2, (side - d) / 2, d, d));
        }
        pixmap.setDevicePixelRatio(dpr);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace moxly
