#include "Platform/Sim/SimCore.h"
#include "Platform/Sim/SimElementRef.h"
#include "Support/Scheduler.h"
#include "Support/TextUtil.h"

namespace moxly {

namespace {

const QString kRole = QStringLiteral("AXRole");
const QString kValue = QStringLiteral("AXValue");
const QString kSelectedRange = QStringLiteral("AXSelectedTextRange");
const QString kWindowRole = QStringLiteral("AXWindow");
const QString kApplicationRole = QStringLiteral("AXApplication");
const QString kSystemWideRole = QStringLiteral("AXSystemWide");

constexpr double kInsetX = 4;
constexpr double kInsetY = 2;

qint64 lineOf(const QString& text, qint64 index)
{
    return text.left(index).count(QLatin1Char('\n'));
}

qint64 lineStart(const QString& text, qint64 index)
{
    if (index <= 0)
        return 0;
    return text.lastIndexOf(QLatin1Char('\n'), index - 1) + 1;
}

bool validRange(const QString& text, const AXRange& r)
{
    return r.location >= 0 && r.length >= 0 && r.location <= text.size() && r.length <= text.size() - r.location;
}

QByteArray markerBytes(uint64_t element, const AXRange& r)
{
    return QStringLiteral("simtm:%1:%2:%3").arg(element).arg(r.location).arg(r.length).toLatin1();
}

std::optional<AXRange> markerRange(uint64_t element, const AXValue& v)
{
    const auto o = v.toOpaque();
    if (!o)
        return std::nullopt;
    const QList<QByteArray> parts = o->bytes.split(':');
    if (parts.size() != 4 || parts[0] != "simtm" || parts[1].toULongLong() != element)
        return std::nullopt;
    return AXRange{parts[2].toLongLong(), parts[3].toLongLong()};
}

AXValue otherKind(const AXValue& v)
{
    if (v.kind() == AXValue::Kind::String)
        return AXValue(42.0);
    return AXValue(QStringLiteral("wrong type"));
}

const QStringList kComputedNames = {
    QStringLiteral("AXRole"), QStringLiteral("AXParent"), QStringLiteral("AXChildren"),
    QStringLiteral("AXWindow"), QStringLiteral("AXTopLevelUIElement"), QStringLiteral("AXPosition"),
    QStringLiteral("AXSize"), QStringLiteral("AXFrame"), QStringLiteral("AXFocusedUIElement"),
    QStringLiteral("AXFocusedWindow"), QStringLiteral("AXMainWindow"), QStringLiteral("AXWindows"),
    QStringLiteral("AXTitle"), QStringLiteral("AXFocusedApplication"), QStringLiteral("AXValue"),
    QStringLiteral("AXNumberOfCharacters"), QStringLiteral("AXSelectedTextRange"),
    QStringLiteral("AXSelectedText"), QStringLiteral("AXInsertionPointLineNumber"),
    QStringLiteral("AXPlaceholderValue"), QStringLiteral("AXSelectedTextMarkerRange"),
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Scripting

SimElement::SimElement(SimCore* core, SimApp* app, uint64_t id)
    : core_(core), app_(app), id_(id), d_(std::make_unique<Data>())
{
}

SimElement::~SimElement() = default;

#define SIM_LOCK std::lock_guard<std::recursive_mutex> lock_(core_->mutex)

int32_t SimElement::pid() const
{
    return app_->pid();
}

QString SimElement::role() const
{
    SIM_LOCK;
    return d_->role;
}

SimElement* SimElement::parent() const
{
    SIM_LOCK;
    return d_->parent;
}

QList<SimElement*> SimElement::children() const
{
    SIM_LOCK;
    return QList<SimElement*>(d_->children.begin(), d_->children.end());
}

AXElement SimElement::ax() const
{
    return core_->handle(this);
}

SimElement& SimElement::addChild(const QString& role, const QRectF& frame)
{
    SIM_LOCK;
    SimElement& child = core_->newElement(app_, role, this);
    if (!frame.isEmpty())
        child.d_->frame = frame;
    return child;
}

SimElement& SimElement::addTextField(const QString& text, const QRectF& frame)
{
    return addChild(QStringLiteral("AXTextField"), frame).setText(text);
}

SimElement& SimElement::addTextArea(const QString& text, const QRectF& frame)
{
    return addChild(QStringLiteral("AXTextArea"), frame).setText(text);
}

SimElement& SimElement::addStaticText(const QString& text, const QRectF& frame)
{
    return addChild(QStringLiteral("AXStaticText"), frame).set(kValue, text);
}

void SimElement::remove()
{
    SIM_LOCK;
    if (d_->parent) {
        auto& siblings = d_->parent->d_->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        d_->parent = nullptr;
    }
    std::vector<SimElement*> stack{this};
    while (!stack.empty()) {
        SimElement* e = stack.back();
        stack.pop_back();
        e->d_->removed = true;
        stack.insert(stack.end(), e->d_->children.begin(), e->d_->children.end());
    }
}

SimElement& SimElement::set(const QString& name, const AXValue& value)
{
    SIM_LOCK;
    d_->attrs[name] = value;
    return *this;
}

SimElement& SimElement::unset(const QString& name)
{
    SIM_LOCK;
    d_->attrs.erase(name);
    return *this;
}

SimElement& SimElement::setSettable(const QString& name, bool settable)
{
    SIM_LOCK;
    if (settable)
        d_->settable.insert(name);
    else
        d_->settable.erase(name);
    return *this;
}

SimElement& SimElement::setFrame(const QRectF& frame)
{
    SIM_LOCK;
    d_->frame = frame;
    return *this;
}

std::optional<QRectF> SimElement::frame() const
{
    SIM_LOCK;
    return d_->frame;
}

AXValue SimElement::value(const QString& name) const
{
    SIM_LOCK;
    return core_->computed(*this, name).value_or(AXValue());
}

std::optional<double> SimElement::messagingTimeoutSet() const
{
    SIM_LOCK;
    return d_->timeoutSet;
}

SimElement& SimElement::fail(const QString& name, AXError error)
{
    SIM_LOCK;
    d_->failures[name] = error;
    return *this;
}

SimElement& SimElement::timeOut(const QString& name)
{
    SIM_LOCK;
    d_->timeouts.insert(name);
    return *this;
}

SimElement& SimElement::timeOutAll(bool on)
{
    SIM_LOCK;
    d_->allTimeOut = on;
    return *this;
}

SimElement& SimElement::wrongType(const QString& name)
{
    SIM_LOCK;
    d_->wrongType.insert(name);
    return *this;
}

SimElement& SimElement::onParameterized(const QString& name, ParameterizedAnswer answer)
{
    SIM_LOCK;
    d_->params[name] = std::move(answer);
    return *this;
}

SimElement& SimElement::clearInjections()
{
    SIM_LOCK;
    d_->failures.clear();
    d_->timeouts.clear();
    d_->allTimeOut = false;
    d_->wrongType.clear();
    d_->params.clear();
    return *this;
}

bool SimElement::hasText() const
{
    SIM_LOCK;
    return d_->hasText;
}

SimElement& SimElement::setText(const QString& text)
{
    SimCore::Work work;
    {
        SIM_LOCK;
        if (!d_->hasText) {
            d_->hasText = true;
            d_->fonts = {{0, -1, QStringLiteral("Helvetica"), 13}};
            d_->colors = {{0, -1, QColor(Qt::black)}};
            d_->settable.insert(kValue);
            d_->settable.insert(kSelectedRange);
        }
        d_->text = text;
        const qint64 loc = std::min<qint64>(d_->selection.location, text.size());
        d_->selection = {loc, std::min<qint64>(d_->selection.length, text.size() - loc)};
        core_->fire(*this, QStringLiteral("AXValueChanged"), *this, work);
    }
    core_->run(work);
    return *this;
}

QString SimElement::text() const
{
    SIM_LOCK;
    return d_->text;
}

SimElement& SimElement::select(qint64 location, qint64 length)
{
    SimCore::Work work;
    {
        SIM_LOCK;
        core_->setSelection(*this, {location, length}, work);
    }
    core_->run(work);
    return *this;
}

AXRange SimElement::selection() const
{
    SIM_LOCK;
    return d_->selection;
}

SimElement& SimElement::setPlaceholder(const QString& placeholder)
{
    SIM_LOCK;
    d_->placeholder = placeholder;
    return *this;
}

SimElement& SimElement::setCharacterSize(double width, double lineHeight)
{
    SIM_LOCK;
    d_->charWidth = width;
    d_->lineHeight = lineHeight;
    return *this;
}

QRectF SimElement::characterRect(qint64 index) const
{
    SIM_LOCK;
    const QPointF origin = d_->frame ? d_->frame->topLeft() : QPointF();
    const qint64 column = index - lineStart(d_->text, index);
    return QRectF(origin.x() + kInsetX + column * d_->charWidth,
                  origin.y() + kInsetY + lineOf(d_->text, index) * d_->lineHeight, d_->charWidth, d_->lineHeight);
}

SimElement& SimElement::setFont(const QString& name, double size, qint64 location, qint64 length)
{
    SIM_LOCK;
    d_->fonts.push_back({location, length, name, size});
    return *this;
}

SimElement& SimElement::setColor(const QColor& color, qint64 location, qint64 length)
{
    SIM_LOCK;
    d_->colors.push_back({location, length, color});
    return *this;
}

SimElement& SimElement::clearStyle()
{
    SIM_LOCK;
    d_->fonts.clear();
    d_->colors.clear();
    return *this;
}

SimElement& SimElement::enableTextMarkers(bool on)
{
    SIM_LOCK;
    d_->markers = on;
    return *this;
}

uint32_t SimElement::windowID() const
{
    SIM_LOCK;
    return d_->windowID;
}

SimElement& SimElement::setWindowLayer(int layer)
{
    SIM_LOCK;
    d_->layer = layer;
    return *this;
}

SimElement& SimElement::setRecognizedText(const QList<TextObservation>& observations)
{
    SIM_LOCK;
    d_->recognized = observations;
    return *this;
}

SimElement& SimElement::setCaptureFails(bool fails)
{
    SIM_LOCK;
    d_->captureFails = fails;
    return *this;
}

SimElement& SimElement::setRecognitionFails(bool fails)
{
    SIM_LOCK;
    d_->recognitionFails = fails;
    return *this;
}

QList<QSize> SimElement::captureSizes() const
{
    SIM_LOCK;
    return d_->captures;
}

QStringList SimElement::calls() const
{
    SIM_LOCK;
    return d_->calls;
}

void SimElement::clearCalls()
{
    SIM_LOCK;
    d_->calls.clear();
}

#undef SIM_LOCK

// ---------------------------------------------------------------------------------------------
// Answers

SimElement& SimCore::newElement(SimApp* app, const QString& role, SimElement* parent)
{
    const uint64_t id = nextId++;
    auto e = std::make_unique<SimElement>(this, app, id);
    SimElement& ref = *e;
    e->d_->role = role;
    e->d_->parent = parent;
    if (parent)
        parent->d_->children.push_back(&ref);
    if (role == kWindowRole)
        e->d_->windowID = nextWindowID++;
    elements.emplace(id, std::move(e));
    return ref;
}

SimElement* SimCore::element(uint64_t id) const
{
    auto it = elements.find(id);
    return it == elements.end() ? nullptr : it->second.get();
}

AXElement SimCore::handle(const SimElement* e)
{
    return AXElement(std::make_shared<SimElementRef>(weak_from_this(), this, e ? e->id() : 0));
}

SimElement* SimCore::windowOf(SimElement* e) const
{
    for (; e; e = e->d_->parent) {
        if (e->d_->role == kWindowRole)
            return e;
    }
    return nullptr;
}

SimElement* SimCore::liveFocused(const SimApp* app) const
{
    if (!app || !app->focused_ || app->focused_->d_->removed)
        return nullptr;
    return app->focused_;
}

bool SimCore::timesOut(const SimElement& e, const QString& name, double timeout)
{
    if (!e.d_->allTimeOut && !e.d_->timeouts.count(name))
        return false;
    const double seconds = timeout > 0 ? timeout : defaultTimeout > 0 ? defaultTimeout : 6.0;
    if (clock && std::this_thread::get_id() == clockThread)
        pendingAdvanceMs += std::llround(seconds * 1000);
    return true;
}

AXError SimCore::refusal(const SimElement* e, const QString& name, double timeout)
{
    if (!trusted)
        return AXError::APIDisabled;
    if (!e || e->d_->removed)
        return AXError::InvalidUIElement;
    if (timesOut(*e, name, timeout))
        return AXError::CannotComplete;
    if (auto it = e->d_->failures.find(name); it != e->d_->failures.end())
        return it->second;
    return AXError::Success;
}

std::optional<AXValue> SimCore::computed(const SimElement& e, const QString& n)
{
    const SimElement::Data& d = *e.d_;
    if (auto it = d.attrs.find(n); it != d.attrs.end())
        return it->second;
    if (n == kRole)
        return AXValue(d.role);
    if (n == QLatin1String("AXParent") && d.parent)
        return AXValue(handle(d.parent));
    if (n == QLatin1String("AXChildren") && d.role != kSystemWideRole) {
        QList<AXElement> kids;
        for (SimElement* c : d.children)
            kids.append(handle(c));
        return AXValue(kids);
    }
    if (n == QLatin1String("AXWindow") || n == QLatin1String("AXTopLevelUIElement")) {
        SimElement* w = windowOf(const_cast<SimElement*>(&e));
        if (w && w != &e)
            return AXValue(handle(w));
    }
    if (d.frame) {
        if (n == QLatin1String("AXPosition"))
            return AXValue(d.frame->topLeft());
        if (n == QLatin1String("AXSize"))
            return AXValue(d.frame->size());
        if (n == QLatin1String("AXFrame"))
            return AXValue(*d.frame);
    }
    if (d.role == kApplicationRole) {
        const SimApp* app = e.app_;
        SimElement* focused = liveFocused(app);
        if (n == QLatin1String("AXFocusedUIElement") && focused)
            return AXValue(handle(focused));
        if (n == QLatin1String("AXFocusedWindow") || n == QLatin1String("AXMainWindow")) {
            SimElement* w = windowOf(focused);
            for (SimElement* c : d.children) {
                if (!w && c->d_->role == kWindowRole)
                    w = c;
            }
            if (w)
                return AXValue(handle(w));
        }
        if (n == QLatin1String("AXWindows")) {
            QList<AXElement> windows;
            for (SimElement* c : d.children) {
                if (c->d_->role == kWindowRole)
                    windows.append(handle(c));
            }
            return AXValue(windows);
        }
        if (n == QLatin1String("AXTitle") && app->info_.localizedName)
            return AXValue(*app->info_.localizedName);
    }
    if (d.role == kSystemWideRole) {
        if (n == QLatin1String("AXFocusedApplication") && frontmost)
            return AXValue(handle(frontmost->element_));
        if (n == QLatin1String("AXFocusedUIElement")) {
            if (SimElement* f = liveFocused(frontmost))
                return AXValue(handle(f));
        }
    }
    if (d.hasText) {
        if (n == kValue)
            return AXValue(d.text);
        if (n == QLatin1String("AXNumberOfCharacters"))
            return AXValue(qint64(d.text.size()));
        if (n == kSelectedRange)
            return AXValue(d.selection);
        if (n == QLatin1String("AXSelectedText"))
            return AXValue(d.text.mid(d.selection.location, d.selection.length));
        if (n == QLatin1String("AXInsertionPointLineNumber"))
            return AXValue(lineOf(d.text, d.selection.location));
        if (n == QLatin1String("AXPlaceholderValue") && d.placeholder)
            return AXValue(*d.placeholder);
        if (n == QLatin1String("AXSelectedTextMarkerRange") && d.markers)
            return AXValue(AXOpaque{markerBytes(e.id(), d.selection)});
    }
    return std::nullopt;
}

AXResult<AXValue> SimCore::attribute(uint64_t id, const QString& name, double timeout)
{
    SimElement* e = element(id);
    if (e)
        e->d_->calls << name;
    if (AXError err = refusal(e, name, timeout); err != AXError::Success)
        return {err, {}};
    std::optional<AXValue> v = computed(*e, name);
    if (!v)
        return {AXError::AttributeUnsupported, {}};
    if (e->d_->wrongType.count(name))
        return {AXError::Success, otherKind(*v)};
    return {AXError::Success, *v};
}

AXResult<QStringList> SimCore::attributeNames(uint64_t id, double timeout)
{
    SimElement* e = element(id);
    const QString call = QStringLiteral("attributeNames");
    if (e)
        e->d_->calls << call;
    if (AXError err = refusal(e, call, timeout); err != AXError::Success)
        return {err, {}};
    QStringList names;
    for (const auto& [name, value] : e->d_->attrs)
        names << name;
    for (const QString& n : kComputedNames) {
        if (!names.contains(n) && computed(*e, n))
            names << n;
    }
    return {AXError::Success, names};
}

AXResult<QStringList> SimCore::parameterizedNames(uint64_t id, double timeout)
{
    SimElement* e = element(id);
    const QString call = QStringLiteral("parameterizedNames");
    if (e)
        e->d_->calls << call;
    if (AXError err = refusal(e, call, timeout); err != AXError::Success)
        return {err, {}};
    QStringList names;
    if (e->d_->hasText) {
        names << QStringLiteral("AXStringForRange") << QStringLiteral("AXBoundsForRange")
              << QStringLiteral("AXAttributedStringForRange") << QStringLiteral("AXLineForIndex")
              << QStringLiteral("AXRangeForLine");
        if (e->d_->markers)
            names << QStringLiteral("AXTextMarkerRangeForUnicharRange") << QStringLiteral("AXBoundsForTextMarkerRange");
    }
    for (const auto& [name, answer] : e->d_->params) {
        if (!names.contains(name))
            names << name;
    }
    return {AXError::Success, names};
}

AXResult<AXValue> SimCore::parameterized(uint64_t id, const QString& name, const AXValue& p, double timeout)
{
    SimElement* e = element(id);
    if (e)
        e->d_->calls << name + QLatin1Char(' ') + p.describe();
    if (AXError err = refusal(e, name, timeout); err != AXError::Success)
        return {err, {}};
    const SimElement::Data& d = *e->d_;
    auto answer = [&](std::optional<AXValue> v, AXError otherwise) -> AXResult<AXValue> {
        if (!v)
            return {otherwise, {}};
        if (d.wrongType.count(name))
            return {AXError::Success, otherKind(*v)};
        return {AXError::Success, *v};
    };
    if (auto it = d.params.find(name); it != d.params.end())
        return answer(it->second(p), AXError::NoValue);
    if (!d.hasText)
        return {AXError::ParameterizedAttributeUnsupported, {}};

    auto bounds = [&](const AXRange& r) {
        if (r.length == 0) {
            const QRectF c = e->characterRect(r.location);
            return QRectF(c.x(), c.y(), 0, c.height());
        }
        QRectF u;
        for (qint64 i = r.location; i < r.location + r.length; ++i)
            u = u.isNull() ? e->characterRect(i) : u.united(e->characterRect(i));
        return u;
    };

    if (name == QLatin1String("AXStringForRange") || name == QLatin1String("AXBoundsForRange")
        || name == QLatin1String("AXAttributedStringForRange")) {
        const auto r = p.toRange();
        if (!r || !validRange(d.text, *r))
            return {AXError::IllegalArgument, {}};
        if (name == QLatin1String("AXStringForRange"))
            return answer(AXValue(d.text.mid(r->location, r->length)), AXError::NoValue);
        if (name == QLatin1String("AXBoundsForRange"))
            return answer(AXValue(bounds(*r)), AXError::NoValue);
        AXAttributedString s;
        s.string = d.text.mid(r->location, r->length);
        for (qint64 i = 0; i < s.string.size(); ++i) {
            const qint64 at = r->location + i;
            std::map<QString, AXValue> attrs;
            for (const auto& f : d.fonts) {
                if (at >= f.location && (f.length < 0 || at < f.location + f.length))
                    attrs[QStringLiteral("AXFont")] = AXValue(AXValue::Dictionary{
                        {QStringLiteral("AXFontName"), AXValue(f.name)},
                        {QStringLiteral("AXFontFamily"), AXValue(f.name)},
                        {QStringLiteral("AXFontSize"), AXValue(f.size)}});
            }
            for (const auto& c : d.colors) {
                if (at >= c.location && (c.length < 0 || at < c.location + c.length))
                    attrs[QStringLiteral("AXForegroundColor")] = AXValue(c.color);
            }
            if (!s.runs.empty() && s.runs.back().attributes == attrs)
                ++s.runs.back().length;
            else
                s.runs.push_back({i, 1, std::move(attrs)});
        }
        return answer(AXValue(std::move(s)), AXError::NoValue);
    }
    if (name == QLatin1String("AXLineForIndex")) {
        const auto i = p.toNumber();
        if (!i || *i < 0 || *i > d.text.size())
            return {AXError::IllegalArgument, {}};
        return answer(AXValue(lineOf(d.text, qint64(*i))), AXError::NoValue);
    }
    if (name == QLatin1String("AXRangeForLine")) {
        const auto line = p.toNumber();
        if (!line || *line < 0 || *line > lineOf(d.text, d.text.size()))
            return {AXError::IllegalArgument, {}};
        qint64 start = 0;
        for (qint64 k = 0; k < qint64(*line); ++k)
            start = d.text.indexOf(QLatin1Char('\n'), start) + 1;
        const qint64 end = d.text.indexOf(QLatin1Char('\n'), start);
        const qint64 length = end < 0 ? d.text.size() - start : end + 1 - start;
        return answer(AXValue(AXRange{start, length}), AXError::NoValue);
    }
    if (d.markers && name == QLatin1String("AXTextMarkerRangeForUnicharRange")) {
        const auto r = p.toRange();
        if (!r || !validRange(d.text, *r))
            return {AXError::IllegalArgument, {}};
        return answer(AXValue(AXOpaque{markerBytes(id, *r)}), AXError::NoValue);
    }
    if (d.markers && name == QLatin1String("AXBoundsForTextMarkerRange")) {
        const auto r = markerRange(id, p);
        if (!r || !validRange(d.text, *r))
            return {AXError::IllegalArgument, {}};
        return answer(AXValue(bounds(*r)), AXError::NoValue);
    }
    return {AXError::ParameterizedAttributeUnsupported, {}};
}

AXResult<bool> SimCore::isSettable(uint64_t id, const QString& name, double timeout)
{
    SimElement* e = element(id);
    if (e)
        e->d_->calls << QStringLiteral("settable ") + name;
    if (AXError err = refusal(e, name, timeout); err != AXError::Success)
        return {err, false};
    return {AXError::Success, e->d_->settable.count(name) > 0};
}

AXError SimCore::setAttribute(uint64_t id, const QString& name, const AXValue& value, double timeout, Work& work)
{
    SimElement* e = element(id);
    if (e)
        e->d_->calls << QStringLiteral("set ") + name;
    if (AXError err = refusal(e, name, timeout); err != AXError::Success)
        return err;
    if (!e->d_->settable.count(name))
        return AXError::AttributeUnsupported;
    if (e->d_->hasText && name == kValue) {
        const auto text = value.toString();
        if (!text)
            return AXError::IllegalArgument;
        e->d_->text = *text;
        e->d_->selection = {qint64(text->size()), 0};
        fire(*e, QStringLiteral("AXValueChanged"), *e, work);
        return AXError::Success;
    }
    if (e->d_->hasText && name == kSelectedRange) {
        const auto r = value.toRange();
        if (!r)
            return AXError::IllegalArgument;
        setSelection(*e, *r, work);
        return AXError::Success;
    }
    e->d_->attrs[name] = value;
    return AXError::Success;
}

// ---------------------------------------------------------------------------------------------
// Text edits

void SimCore::setSelection(SimElement& e, AXRange r, Work& work)
{
    const qint64 size = e.d_->text.size();
    const qint64 loc = std::clamp<qint64>(r.location, 0, size);
    e.d_->selection = {loc, std::clamp<qint64>(r.length, 0, size - loc)};
    fire(e, QStringLiteral("AXSelectedTextChanged"), e, work);
}

void SimCore::replaceSelection(SimElement& e, const QString& text, Work& work)
{
    SimElement::Data& d = *e.d_;
    d.text.replace(d.selection.location, d.selection.length, text);
    d.selection = {d.selection.location + text.size(), 0};
    fire(e, QStringLiteral("AXValueChanged"), e, work);
    fire(e, QStringLiteral("AXSelectedTextChanged"), e, work);
}

void SimCore::deleteBackward(SimElement& e, Work& work)
{
    SimElement::Data& d = *e.d_;
    if (d.selection.length == 0) {
        if (d.selection.location == 0)
            return;
        const qint64 start = TextUtil::boundaryAtOrBefore(d.text, d.selection.location - 1);
        d.selection = {start, d.selection.location - start};
    }
    replaceSelection(e, QString(), work);
}

void SimCore::deleteForward(SimElement& e, Work& work)
{
    SimElement::Data& d = *e.d_;
    if (d.selection.length == 0) {
        if (d.selection.location >= d.text.size())
            return;
        const qint64 end = TextUtil::boundaryAtOrAfter(d.text, d.selection.location + 1);
        d.selection.length = end - d.selection.location;
    }
    replaceSelection(e, QString(), work);
}

void SimCore::moveCaret(SimElement& e, int direction, Work& work)
{
    SimElement::Data& d = *e.d_;
    qint64 loc = d.selection.location;
    if (d.selection.length > 0)
        loc = direction < 0 ? loc : loc + d.selection.length;
    else if (direction < 0 && loc > 0)
        loc = TextUtil::boundaryAtOrBefore(d.text, loc - 1);
    else if (direction > 0 && loc < d.text.size())
        loc = TextUtil::boundaryAtOrAfter(d.text, loc + 1);
    setSelection(e, {loc, 0}, work);
}

// ---------------------------------------------------------------------------------------------
// Element references and observers

template <typename R, typename F>
R SimElementRef::call(R gone, F&& fn)
{
    std::shared_ptr<SimCore> core = core_.lock();
    if (!core)
        return gone;
    SimCore::Work work;
    int64_t advance = 0;
    R result;
    {
        std::lock_guard lock(core->mutex);
        core->pendingAdvanceMs = 0;
        result = fn(*core, work);
        advance = core->pendingAdvanceMs;
        core->pendingAdvanceMs = 0;
    }
    if (advance > 0 && core->clock)
        core->clock->advance(advance);
    core->run(work);
    return result;
}

AXResult<AXValue> SimElementRef::attribute(const QString& name)
{
    return call<AXResult<AXValue>>({AXError::InvalidUIElement, {}},
                                   [&](SimCore& c, SimCore::Work&) { return c.attribute(id_, name, timeout_); });
}

AXResult<QStringList> SimElementRef::attributeNames()
{
    return call<AXResult<QStringList>>({AXError::InvalidUIElement, {}},
                                       [&](SimCore& c, SimCore::Work&) { return c.attributeNames(id_, timeout_); });
}

AXResult<QStringList> SimElementRef::parameterizedAttributeNames()
{
    return call<AXResult<QStringList>>({AXError::InvalidUIElement, {}},
                                       [&](SimCore& c, SimCore::Work&) { return c.parameterizedNames(id_, timeout_); });
}

AXResult<AXValue> SimElementRef::parameterizedAttribute(const QString& name, const AXValue& parameter)
{
    return call<AXResult<AXValue>>({AXError::InvalidUIElement, {}}, [&](SimCore& c, SimCore::Work&) {
        return c.parameterized(id_, name, parameter, timeout_);
    });
}

AXResult<bool> SimElementRef::isSettable(const QString& name)
{
    return call<AXResult<bool>>({AXError::InvalidUIElement, false},
                                [&](SimCore& c, SimCore::Work&) { return c.isSettable(id_, name, timeout_); });
}

AXError SimElementRef::setAttribute(const QString& name, const AXValue& value)
{
    return call<AXError>(AXError::InvalidUIElement, [&](SimCore& c, SimCore::Work& work) {
        return c.setAttribute(id_, name, value, timeout_, work);
    });
}

AXError SimElementRef::setMessagingTimeout(double seconds)
{
    return call<AXError>(AXError::InvalidUIElement, [&](SimCore& c, SimCore::Work&) {
        SimElement* e = c.element(id_);
        if (!e || e->d_->removed)
            return AXError::InvalidUIElement;
        if (seconds < 0)
            return AXError::IllegalArgument;
        timeout_ = seconds;
        e->d_->timeoutSet = seconds;
        if (e->d_->role == kSystemWideRole)
            c.defaultTimeout = seconds;
        return AXError::Success;
    });
}

AXResult<int32_t> SimElementRef::pid()
{
    return call<AXResult<int32_t>>({AXError::InvalidUIElement, 0}, [&](SimCore& c, SimCore::Work&) {
        SimElement* e = c.element(id_);
        if (!e || e->d_->removed)
            return AXResult<int32_t>{AXError::InvalidUIElement, 0};
        return AXResult<int32_t>{AXError::Success, e->app().pid()};
    });
}

bool SimElementRef::isEqual(const AXElementRef& other) const
{
    auto* o = dynamic_cast<const SimElementRef*>(&other);
    return o && o->identity_ == identity_ && o->id_ == id_;
}

size_t SimElementRef::hash() const
{
    // A bijection of the id, so that distinct elements never share a hash.
    return size_t(id_ * 0x9E3779B97F4A7C15ull);
}

AXError SimObserver::addNotification(const AXElement& element, const QString& notification)
{
    std::shared_ptr<SimCore> core = core_.lock();
    auto* ref = dynamic_cast<const SimElementRef*>(element.ref().get());
    if (!core || !ref || ref->identity() != core.get())
        return AXError::IllegalArgument;
    std::lock_guard lock(core->mutex);
    SimElement* e = core->element(ref->id());
    if (!core->trusted)
        return AXError::APIDisabled;
    if (!e || e->d_->removed || e->pid() != pid_)
        return AXError::InvalidUIElement;
    if (e->d_->allTimeOut)
        return AXError::CannotComplete;
    for (const auto& r : core->registrations) {
        if (r.observer.lock().get() == this && r.element == ref->id() && r.name == notification)
            return AXError::Success;
    }
    core->registrations.push_back({weak_from_this(), ref->id(), notification});
    return AXError::Success;
}

AXError SimObserver::removeNotification(const AXElement& element, const QString& notification)
{
    std::shared_ptr<SimCore> core = core_.lock();
    auto* ref = dynamic_cast<const SimElementRef*>(element.ref().get());
    if (!core || !ref || ref->identity() != core.get())
        return AXError::IllegalArgument;
    std::lock_guard lock(core->mutex);
    auto& regs = core->registrations;
    regs.erase(std::remove_if(regs.begin(), regs.end(), [](const SimCore::Registration& r) { return r.observer.expired(); }),
               regs.end());
    const auto before = regs.size();
    regs.erase(std::remove_if(regs.begin(), regs.end(),
                              [&](const SimCore::Registration& r) {
                                  return r.observer.lock().get() == this && r.element == ref->id() && r.name == notification;
                              }),
               regs.end());
    return regs.size() < before ? AXError::Success : AXError::Failure;
}

} // namespace moxly
