#pragma once
// One completion length as a card to click: title with a check mark when selected, description,
// and a one-line sample where what the user typed is followed by the suggestion in grey.
#include "Core/Settings/SettingsValues.h"

#include <QAbstractButton>
#include <utility>

namespace moxly {

class ThemedLabel;

class LengthCard : public QAbstractButton {
    Q_OBJECT
public:
    LengthCard(CompletionLength length, QWidget* parent = nullptr);
    CompletionLength length() const { return length_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    static QString title(CompletionLength length);
    static QString description(CompletionLength length);
    static QString sample(CompletionLength length);
    // The sample split at the arrow: the typed part and the suggestion (empty without an arrow);
    // the spaces around the arrow stay with the pieces.
    static std::pair<QString, QString> sampleParts(const QString& sample);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CompletionLength length_;
    bool selected_ = false;
    ThemedLabel* description_;
};

} // namespace moxly
