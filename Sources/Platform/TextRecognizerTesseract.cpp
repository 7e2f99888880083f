#include "Platform/TextRecognizerTesseract.h"
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <set>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

// From the OpenMP runtime the system's Tesseract is built with (GNU's libgomp), declared here so
// that the build does not depend on the compiler's own OpenMP support.
extern "C" void omp_set_max_active_levels(int levels);

namespace moxly {

namespace {

// Screen captures carry no resolution of their own; one logical screen inch.
constexpr int kScreenPPI = 96;

// An opaque 8-bit grey image: transparent parts of a window capture become white, like the
// background most text stands on, instead of black.
QImage greyscale(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

// Every recognizer alive, for endAll(). Taken before a recognizer's own mutex, never after.
std::mutex liveLock;
std::set<TextRecognizerTesseract*>& live()
{
    static auto* recognizers = new std::set<TextRecognizerTesseract*>();
    return *recognizers;
}

} // namespace

TextRecognizerTesseract::TextRecognizerTesseract(QString dataPath) : dataPath_(std::move(dataPath))
{
    std::lock_guard guard(liveLock);
    live().insert(this);
}

TextRecognizerTesseract::~TextRecognizerTesseract()
{
    {
        std::lock_guard guard(liveLock);
        live().erase(this);
    }
    std::lock_guard lock(mutex_);
    end();
}

void TextRecognizerTesseract::end()
{
    if (api_)
        api_->End();
    api_.reset();
    failed_ = true;
}

void TextRecognizerTesseract::endAll()
{
    std::lock_guard guard(liveLock);
    for (TextRecognizerTesseract* recognizer : live()) {
        std::lock_guard lock(recognizer->mutex_);
        recognizer->end();
    }
}

bool TextRecognizerTesseract::ensureEngine()
{
    if (api_)
        return true;
    if (failed_)
        return false;
    // Tesseract's OpenMP threads busy-wait between lines and would compete with the language
    // model for every core; a capture is background work, so every parallel region runs on the
    // calling thread alone. (This process has no other OpenMP code.)
    omp_set_max_active_levels(0);
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray path = QFile::encodeName(dataPath_);
    if (api->Init(dataPath_.isEmpty() ? nullptr : path.constData(), "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        failed_ = true;
        return false;
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    api_ = std::move(api);
    return true;
}

std::optional<QList<TextObservation>> TextRecognizerTesseract::recognize(const QImage& image,
                                                                          const RecognitionOptions&)
{
    if (image.isNull())
        return std::nullopt;
    const QImage grey = greyscale(image);
    const int width = grey.width();
    const int height = grey.height();

    std::lock_guard lock(mutex_);
    if (!ensureEngine())
        return std::nullopt;
    api_->SetImage(grey.constBits(), width, height, 1, int(grey.bytesPerLine()));
    api_->SetSourceResolution(kScreenPPI);
    if (api_->Recognize(nullptr) != 0) {
        api_->Clear();
        return std::nullopt;
    }

    QList<TextObservation> observations;
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
        do {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            TextObservation o;
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            const QString line = utf8 ? QString::fromUtf8(utf8.get()).trimmed() : QString();
            if (!line.isEmpty())
                o.topCandidate = line;
            o.confidence = std::clamp(double(it->Confidence(tesseract::RIL_TEXTLINE)) / 100.0, 0.0, 1.0);
            o.boundingBox = QRectF(double(left) / width, double(height - bottom) / height, double(right - left) / width,
                                   double(bottom - top) / height);
            observations.append(o);
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    it.reset();
    api_->Clear();
    return observations;
}

} // namespace moxly
