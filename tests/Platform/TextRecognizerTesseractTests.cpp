// Real Tesseract on a page rendered by Qt: three lines come back in order, with their boxes; a
// process that keeps its recognizer to the end quits without a word.
#include "Platform/DesktopLinux.h"
#include "Platform/TextRecognizerTesseract.h"
#include "TestSupport/TempDir.h"
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace moxly;

namespace {

// Edits (insertions, deletions, substitutions) between a and b.
int editDistance(const QString& a, const QString& b)
{
    std::vector<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

struct Page {
    QImage image;
    QStringList lines;
    QList<QRect> inked; // the drawn lines' ink in pixels, top-left origin
};

Page renderPage()
{
    Page page;
    page.lines = {QStringLiteral("Meeting moved to Thursday afternoon"), QStringLiteral("Please bring the quarterly report"),
                  QStringLiteral("Lunch is at noon in room 42")};
    page.image = QImage(900, 260, QImage::Format_RGB32);
    page.image.fill(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24);
    font.setStyleStrategy(QFont::NoAntialias);
    QPainter painter(&page.image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    int baseline = 60;
    for (const QString& line : page.lines) {
        const QPoint origin(40, baseline);
        painter.drawText(origin, line);
        page.inked.append(metrics.tightBoundingRect(line).translated(origin));
        baseline += 70;
    }
    return page;
}

} // namespace

TEST(TextRecognizerTesseract, ReadsRenderedLinesInOrderWithTheirBoxes)
{
    const Page page = renderPage();
    TextRecognizerTesseract recognizer;
    const auto result = recognizer.recognize(page.image, RecognitionOptions());
    ASSERT_TRUE(result.has_value()) << "English language data must be installed (tesseract-ocr-eng)";
    ASSERT_EQ(result->size(), page.lines.size());

    const double w = page.image.width();
    const double h = page.image.height();
    for (int i = 0; i < page.lines.size(); ++i) {
        const TextObservation& o = result->at(i);
        ASSERT_TRUE(o.topCandidate.has_value()) << i;
        EXPECT_LE(editDistance(*o.topCandidate, page.lines[i]), 2) << o.topCandidate->toStdString();
        EXPECT_GT(o.confidence, 0.5) << i;
        EXPECT_LE(o.confidence, 1.0) << i;
        // Back from the normalised, bottom-left box to pixels from the top left.
        const QRectF box(o.boundingBox.x() * w, (1 - o.boundingBox.y() - o.boundingBox.height()) * h,
                         o.boundingBox.width() * w, o.boundingBox.height() * h);
        const QRect drawn = page.inked[i];
        const double slack = 6;
        EXPECT_NEAR(box.left(), drawn.left(), slack) << i;
        EXPECT_NEAR(box.top(), drawn.top(), slack) << i;
        EXPECT_NEAR(box.right(), drawn.right() + 1, slack) << i;
        EXPECT_NEAR(box.bottom(), drawn.bottom() + 1, slack) << i;
    }

    // The engine is loaded once and answers again, the same way.
    const auto again = recognizer.recognize(page.image, RecognitionOptions());
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(again->size(), result->size());
    for (int i = 0; i < result->size(); ++i)
        EXPECT_EQ(again->at(i).topCandidate, result->at(i).topCandidate);
}

TEST(TextRecognizerTesseract, AnswersNothingWithoutImageOrLanguageDataAndNoLinesOnABlankPage)
{
    TextRecognizerTesseract recognizer;
    EXPECT_FALSE(recognizer.recognize(QImage(), RecognitionOptions()).has_value());

    QImage blank(400, 200, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    const auto none = recognizer.recognize(blank, RecognitionOptions());
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());

    test::TempDir empty;
    TextRecognizerTesseract missing(empty.path());
    EXPECT_FALSE(missing.recognize(renderPage().image, RecognitionOptions()).has_value());
    EXPECT_FALSE(missing.recognize(renderPage().image, RecognitionOptions()).has_value());
}

TEST(TextRecognizerTesseract, IsTheLinuxDesktopsRecognizer)
{
    EXPECT_NE(dynamic_cast<TextRecognizerTesseract*>(&Desktop::shared().textRecognizer()), nullptr);
}

// The program keeps its recognizer for the life of the process. A process that recognised a page
// and then quits as the program does (ending the engines on the way out) prints nothing and exits
// with its own code: Tesseract's cache of language data would otherwise complain of data in use.
TEST(TextRecognizerTesseractDeathTest, AProcessThatKeepsItsRecognizerQuitsWithoutAWord)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static TextRecognizerTesseract* kept = new TextRecognizerTesseract();
            const auto lines = kept->recognize(renderPage().image, RecognitionOptions());
            TextRecognizerTesseract::endAll();
            std::exit(lines && lines->size() == 3 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "^$");
}
