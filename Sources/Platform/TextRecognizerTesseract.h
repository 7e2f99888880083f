#pragma once
// Text recognition with Tesseract: English, the LSTM engine, one observation per text line in
// reading order. The engine loads its language data on the first recognition; when that fails,
// or the image is null, every recognition answers nothing. Safe to call from any thread: one
// engine serves one recognition at a time. A recognizer may live as long as the process when the
// process ends the engines with endAll() before it returns from main.
#include "Platform/TextRecognizer.h"
#include <QString>
#include <memory>
#include <mutex>

namespace tesseract {
class TessBaseAPI;
}

namespace moxly {

class TextRecognizerTesseract final : public TextRecognizer {
public:
    // dataPath: the folder that holds "eng.traineddata"; empty: Tesseract's own default
    // (TESSDATA_PREFIX, else the system's language data).
    explicit TextRecognizerTesseract(QString dataPath = {});
    ~TextRecognizerTesseract() override;
    TextRecognizerTesseract(const TextRecognizerTesseract&) = delete;
    TextRecognizerTesseract& operator=(const TextRecognizerTesseract&) = delete;

    // Each observation: the line's text trimmed (nothing when only blanks were read), Tesseract's
    // line confidence scaled to 0–1, and the line's box normalised to the image with the origin at
    // the lower-left corner. The options cannot change this engine: it always reads English with
    // its dictionary.
    std::optional<QList<TextObservation>> recognize(const QImage& image, const RecognitionOptions& options) override;

    // Ends the engine of every recognizer still alive; from then on they answer nothing. A
    // process that keeps a recognizer to its end calls this before it returns from main, while
    // Tesseract's own cache of language data is still there (destroyed with the library's
    // statics, it complains on standard error of data still in use).
    static void endAll();

private:
    // Loads the engine once; false when it cannot be loaded. Called with mutex_ held.
    bool ensureEngine();
    // Ends the engine and answers nothing from now on.
    void end();

    const QString dataPath_;
    std::mutex mutex_;
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    bool failed_ = false;
};

} // namespace moxly
