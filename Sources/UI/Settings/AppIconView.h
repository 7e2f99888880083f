#pragma once
// An application's icon by the identifier the desktop layer gives it: the icon its desktop entry
// names (from the icon theme, or the file the entry points to), else the theme's generic
// application icon, else a drawn generic tile. Looked up again whenever the appearance or the
// desktop's theme changes, so it follows light and dark while it shows.
#include <QIcon>
#include <QString>
#include <QWidget>

namespace moxly {

class IconTile;

class AppIconView : public QWidget {
    Q_OBJECT
public:
    AppIconView(const QString& applicationID, int side, QWidget* parent = nullptr);

    // The application's own icon, else the theme's generic application icon; null when the
    // theme has neither.
    static QIcon iconFor(const QString& applicationID);

    // Whether the drawn generic tile shows (no icon was found).
    bool isGeneric() const;
    // The icon shown; null while the generic tile shows.
    const QIcon& icon() const { return icon_; }
    // Looks the icon up again.
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString id_;
    int side_;
    QIcon icon_;
    IconTile* generic_;
};

} // namespace moxly
