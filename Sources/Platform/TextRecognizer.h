#pragma once
// Recognition of the text in an image, line by line, each with its best reading, its confidence and
// its place in the image.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

namespace moxly {

struct TextObservation {
    // The best reading; nothing when the recognizer offers none for this line.
    std::optional<QString> topCandidate;
    // 0 to 1.
    double confidence = 0;
    // Normalised to the image (0 to 1 on both axes), origin at the lower-left corner.
    QRectF boundingBox;
};

struct RecognitionOptions {
    bool accurate = true;
    bool languageCorrection = true;
    bool automaticLanguageDetection = true;
};

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // The observations in reading order; nothing when the recognition failed.
    virtual std::optional<QList<TextObservation>> recognize(const QImage& image, const RecognitionOptions& options) = 0;
};

} // namespace moxly
