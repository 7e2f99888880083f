#pragma once
// The fix card's content, one row on a rounded translucent card: an icon for the kind of fix, the
// correction (the struck-out word → the new word, or for grammar the new sentence with its new
// words in green), and the key that applies it. The fix overlay shows it next to the caret; the
// settings window shows it as a preview. Its size is its ideal size (sizeHint).
#include "Core/Completion/Fix.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>

namespace moxly {

class FixPill : public QWidget {
    Q_OBJECT
public:
    FixPill(const Fix& fix, const QString& hint, QWidget* parent = nullptr);
    ~FixPill() override;

    void setFix(const Fix& fix);
    void setHint(const QString& hint);
    const Fix& fix() const { return fix_; }
    const QString& hint() const { return hint_; }

    // The exact size the content asks for; sizeHint() is it rounded up.
    QSizeF idealSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The card inside the 2-point margin, and its corner radius (14 for grammar, 18 otherwise).
    QRectF cardRect() const;
    qreal cornerRadius() const;
    // Where the parts sit in widget coordinates (for tests and the preview).
    QRectF iconRect() const;
    QRectF correctionRect() const;
    QRectF hintRect() const;

    static QString symbolName(Fix::Kind kind);
    // A grammar replacement word by word (blank runs split, empties dropped), each marked new when
    // the original has no identical word (case-sensitive).
    struct Word {
        QString text;
        bool isNew = false;
        bool operator==(const Word&) const = default;
    };
    static QList<Word> highlightedWords(const QString& original, const QString& replacement);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Geometry;
    void relayout();

    Fix fix_;
    QString hint_;
    std::unique_ptr<Geometry> g_;
};

} // namespace moxly
