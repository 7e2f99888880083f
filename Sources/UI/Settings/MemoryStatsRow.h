#pragma once
// What the writing memory has learned: the counts with View/Hide, Show File and Forget All, and
// below them, while open, the lists of names and terms (chips) and learned phrases, each entry
// with a button that removes it. The lists are a snapshot, taken when they open, 50 ms after a
// removal, and whenever a count changes while they are open; Forget All empties them at once
// after a confirmation.
#include "Core/Settings/Memory.h"

#include <QWidget>

class QGridLayout;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace moxly {

class BrandButton;
class SettingRow;
class ThemedLabel;
struct UiServices;

class MemoryStatsRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int64_t refreshDelayMs = 50;
    static constexpr int listHeight = 260;
    static constexpr int chipMinimumWidth = 130;
    static constexpr int shownBeforeCharacters = 48;

    explicit MemoryStatsRow(const UiServices& services, QWidget* parent = nullptr);

    static QString countsTitle(int terms, int phrases);
    // The grey part of a phrase row: "…", the last 48 characters of `before`, one space.
    static QString phraseLead(const QString& before);

    void view();
    void hide();
    void showFile();
    // Opens the confirmation (window-modal, never a nested loop).
    void forgetAll();
    void removeTerm(const Memory::LearnedTerm& term);
    void removePhrase(const Memory::LearnedPhrase& phrase);

    bool contentsShown() const { return showContents_; }
    const QList<Memory::LearnedTerm>& terms() const { return terms_; }
    const QList<Memory::LearnedPhrase>& phrases() const { return phrases_; }
    SettingRow* row() const { return row_; }
    BrandButton* viewButton() const { return viewButton_; }
    QWidget* contents() const { return contents_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The confirmation while it is shown.
    QMessageBox* confirmation() const { return confirm_; }
    // Every text the lists show now (headings, chips, phrase texts, "None yet."), for tests.
    QStringList shownTexts() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void takeSnapshot();
    void rebuildLists();
    void layoutChips();

    const UiServices& services_;
    Memory& memory_;
    bool showContents_ = false;
    QList<Memory::LearnedTerm> terms_;
    QList<Memory::LearnedPhrase> phrases_;
    SettingRow* row_;
    BrandButton* viewButton_;
    QWidget* contents_;
    QScrollArea* scroll_;
    QVBoxLayout* lists_;
    QWidget* chips_ = nullptr;
    QList<QWidget*> chipWidgets_;
    int chipColumns_ = 0;
    QMessageBox* confirm_ = nullptr;
};

} // namespace moxly
