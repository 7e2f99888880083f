#include "UI/Settings/MemoryStatsRow.h"

#include "Support/CountText.h"
#include "Support/AppPaths.h"

#include "Support/TextUtil.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/SymbolButton.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Appearance.h"
#include "UI/Design/FileReveal.h"
#include "UI/Design/Motion.h"
#include "UI/Design/Poll.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace moxly {

namespace {

// A rounded background in a colour that follows the appearance.
class Tinted : public QWidget {
public:
    Tinted(std::function<QColor()> fill, qreal radius) : fill_(std::move(fill)), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.fillPath(path, fill_());
    }

private:
    std::function<QColor()> fill_;
    qreal radius_;
};

class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::opacity(Theme::separator(), 0.5)); }
};

// `what`: the term or phrase it removes, for its accessible name.
QToolButton* removeButton(qreal points, const QString& what, std::function<void()> action)
{
    auto* b = new SymbolButton(QStringLiteral("xmark"), points);
    b->setPadding(1); // inside a chip: no more room than the symbol's
    b->setToolTip(QStringLiteral("Remove"));
    b->setAccessibleName(QStringLiteral("Remove ") + what);
    QObject::connect(b, &QToolButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}

ThemedLabel* heading(const QString& text)
{
    return new ThemedLabel(text, Typography::rounded(12, QFont::DemiBold));
}

ThemedLabel* noneYet() { return new ThemedLabel(QStringLiteral("None yet."), Typography::system(11.5), Tone::secondary); }

} // namespace

QString MemoryStatsRow::countsTitle(int terms, int phrases)
{
    return CountText::of(terms, QStringLiteral("name or term"), QStringLiteral("names & terms")) + QStringLiteral(" · ") +
           CountText::of(phrases, QStringLiteral("phrase"), QStringLiteral("phrases")) + QStringLiteral(" learned");
}

QString MemoryStatsRow::phraseLead(const QString& before)
{
    return QStringLiteral("…") + TextUtil::suffix(before, shownBeforeCharacters) + QStringLiteral(" ");
}

MemoryStatsRow::MemoryStatsRow(const UiServices& services, QWidget* parent)
    : QWidget(parent), services_(services), memory_(*services.memory)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    viewButton_ = new BrandButton(QStringLiteral("View"), false);
    auto* fileButton = new BrandButton(QStringLiteral("Show File"), false);
    auto* forgetButton = new BrandButton(QStringLiteral("Forget All"), false);
    connect(viewButton_, &QAbstractButton::clicked, this, [this] { showContents_ ? hide() : view(); });
    connect(fileButton, &QAbstractButton::clicked, this, &MemoryStatsRow::showFile);
    connect(forgetButton, &QAbstractButton::clicked, this, &MemoryStatsRow::forgetAll);
    buttonRow->addWidget(viewButton_);
    buttonRow->addWidget(fileButton);
    buttonRow->addWidget(forgetButton);

    row_ = new SettingRow(QStringLiteral("lock.doc.fill"), Theme::indigo(),
                          countsTitle(memory_.termCount(), memory_.exampleCount()),
                          QStringLiteral("Stored locally in ") + AppPaths::displayPath(memory_.url()) +
                              QStringLiteral(" — never passwords or whole messages."),
                          buttons);
    column->addWidget(row_);

    contents_ = new QWidget;
    auto* contentsColumn = new QVBoxLayout(contents_);
    contentsColumn->setContentsMargins(0, 0, 0, 0);
    contentsColumn->setSpacing(0);
    contentsColumn->addWidget(new Divider);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setMaximumHeight(listHeight);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    lists_ = new QVBoxLayout(page);
    lists_->setContentsMargins(14, 14, 14, 14);
    lists_->setSpacing(14);
    scroll_->setWidget(page);
    // The card shows through (setWidget turns the page's filling on). No style sheet: a widget
    // with one keeps the palette it was polished with when the appearance changes.
    page->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    contentsColumn->addWidget(scroll_);
    contents_->setVisible(false);
    column->addWidget(contents_);

    const auto counts = [this] {
        Refresh::setText(row_->titleLabel(), countsTitle(memory_.termCount(), memory_.exampleCount()));
        if (showContents_)
            takeSnapshot();
    };
    connect(&memory_, &Memory::termCountChanged, this, counts);
    connect(&memory_, &Memory::exampleCountChanged, this, counts);
    // A phrase's lead is coloured inside its text: drawn again in a new appearance.
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        if (showContents_)
            rebuildLists();
    });
}

void MemoryStatsRow::view()
{
    takeSnapshot();
    showContents_ = true;
    viewButton_->setText(QStringLiteral("Hide"));
    if (isVisible())
        Motion::crossFade(this, 0.15);
    contents_->setVisible(true);
}

void MemoryStatsRow::hide()
{
    showContents_ = false;
    viewButton_->setText(QStringLiteral("View"));
    if (isVisible())
        Motion::crossFade(this, 0.15);
    contents_->setVisible(false);
}

void MemoryStatsRow::showFile()
{
    memory_.flush();
    services_.fileReveal->reveal(memory_.url());
}

void MemoryStatsRow::forgetAll()
{
    if (confirm_)
        return;
    confirm_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Forget Everything"),
                               QStringLiteral("Forget everything Moxly has learned about how you write?"),
                               QMessageBox::NoButton, this);
    QPushButton* forget = confirm_->addButton(QStringLiteral("Forget Everything"), QMessageBox::DestructiveRole);
    confirm_->addButton(QMessageBox::Cancel);
    confirm_->setDefaultButton(QMessageBox::Cancel);
    confirm_->setAttribute(Qt::WA_DeleteOnClose);
    connect(forget, &QAbstractButton::clicked, this, [this] {
        memory_.forgetEverything();
        terms_.clear();
        phrases_.clear();
        rebuildLists();
    });
    connect(confirm_, &QObject::destroyed, this, [this] { confirm_ = nullptr; });
    confirm_->open();
}

void MemoryStatsRow::removeTerm(const Memory::LearnedTerm& term)
{
    memory_.removeTerm(term.key);
    deferFor(this, *services_.scheduler, refreshDelayMs, [this] { takeSnapshot(); });
}

void MemoryStatsRow::removePhrase(const Memory::LearnedPhrase& phrase)
{
    // The memory removes it only while its entry still holds this phrase.
    memory_.removePhrase(phrase);
    deferFor(this, *services_.scheduler, refreshDelayMs, [this] { takeSnapshot(); });
}

void MemoryStatsRow::takeSnapshot()
{
    const Memory::Snapshot snap = memory_.snapshot();
    terms_ = snap.terms;
    phrases_ = snap.phrases;
    rebuildLists();
}

void MemoryStatsRow::rebuildLists()
{
    while (QLayoutItem* item = lists_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    chips_ = nullptr;
    chipWidgets_.clear();

    auto* file = new ThemedLabel(QStringLiteral("File: ") + memory_.url(), Typography::mono(10.5), Tone::secondary);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    file->setWordWrap(true);
    lists_->addWidget(file);

    auto* termsBlock = new QWidget;
    auto* termsColumn = new QVBoxLayout(termsBlock);
    termsColumn->setContentsMargins(0, 0, 0, 0);
    termsColumn->setSpacing(6);
    termsColumn->addWidget(heading(QStringLiteral("Names & Terms (") + QString::number(terms_.size()) + QStringLiteral(")")));
    if (terms_.isEmpty()) {
        termsColumn->addWidget(noneYet());
    } else {
        chips_ = new QWidget;
        new QGridLayout(chips_);
        for (const Memory::LearnedTerm& term : terms_) {
            auto* chip = new Tinted([] { return Theme::opacity(Theme::indigo(), 0.08); }, 7);
            auto* chipRow = new QHBoxLayout(chip);
            chipRow->setContentsMargins(8, 4, 8, 4);
            chipRow->setSpacing(4);
            auto* name = new ThemedLabel(term.display.isEmpty() ? term.key : term.display,
                                         Typography::system(11.5, QFont::Medium));
            chipRow->addWidget(name);
            chipRow->addWidget(new ThemedLabel(QStringLiteral("×") + QString::number(term.count), Typography::mono(10),
                                               Tone::secondary));
            chipRow->addStretch(1);
            chipRow->addWidget(removeButton(9, name->text(), [this, term] { removeTerm(term); }));
            chip->setMinimumWidth(chipMinimumWidth);
            chipWidgets_ << chip;
        }
        chipColumns_ = 0;
        layoutChips();
        termsColumn->addWidget(chips_);
    }
    lists_->addWidget(termsBlock);

    auto* phrasesBlock = new QWidget;
    auto* phrasesColumn = new QVBoxLayout(phrasesBlock);
    phrasesColumn->setContentsMargins(0, 0, 0, 0);
    phrasesColumn->setSpacing(6);
    phrasesColumn->addWidget(
        heading(QStringLiteral("Learned Phrases (") + QString::number(phrases_.size()) + QStringLiteral(")")));
    if (phrases_.isEmpty())
        phrasesColumn->addWidget(noneYet());
    for (const Memory::LearnedPhrase& phrase : phrases_) {
        auto* box = new Tinted([] { return Theme::opacity(Theme::primary(), 0.04); }, 8);
        auto* boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(8, 8, 8, 8);
        boxRow->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* app = new ThemedLabel(phrase.app, Typography::system(10, QFont::DemiBold));
        app->setTone(Tone::accent);
        texts->addWidget(app);
        auto* line = new ThemedLabel(QString(), Typography::system(11.5));
        line->setTextFormat(Qt::RichText);
        line->setWordWrap(true);
        const QColor grey = Theme::secondary();
        line->setText(QStringLiteral("<span style=\"color:%1\">%2</span><b>%3</b>")
                          .arg(grey.name(QColor::HexArgb), phraseLead(phrase.before).toHtmlEscaped(),
                               phrase.accepted.toHtmlEscaped()));
        line->setProperty("plainText", phraseLead(phrase.before) + phrase.accepted);
        texts->addWidget(line);
        boxRow->addLayout(texts, 1);
        boxRow->addWidget(removeButton(10, phraseLead(phrase.before) + phrase.accepted, [this, phrase] { removePhrase(phrase); }), 0, Qt::AlignTop);
        phrasesColumn->addWidget(box);
    }
    lists_->addWidget(phrasesBlock);
    lists_->addStretch(1);
}

void MemoryStatsRow::layoutChips()
{
    if (!chips_)
        return;
    const int spacing = 6;
    const int room = std::max(chipMinimumWidth, width() - 28);
    const int columns = std::max(1, (room + spacing) / (chipMinimumWidth + spacing));
    if (columns == chipColumns_)
        return;
    chipColumns_ = columns;
    auto* grid = static_cast<QGridLayout*>(chips_->layout());
    for (QWidget* chip : chipWidgets_)
        grid->removeWidget(chip);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(spacing);
    for (int i = 0; i < chipWidgets_.size(); ++i)
        grid->addWidget(chipWidgets_[i], i / columns, i % columns);
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
}

void MemoryStatsRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChips();
}

QStringList MemoryStatsRow::shownTexts() const
{
    QStringList texts;
    for (const ThemedLabel* label : contents_->findChildren<ThemedLabel*>()) {
        const QVariant plain = label->property("plainText");
        texts << (plain.isValid() ? plain.toString() : label->text());
    }
    return texts;
}

} // namespace moxly
