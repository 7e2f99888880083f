#pragma once
// The page a window shows until its real content is built: the window's title, centred.
#include <QWidget>

namespace moxly {

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
};

} // namespace moxly
