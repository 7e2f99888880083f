#pragma once
// Calls of the accessibility bus that fail on demand, as a call fails that the application refuses
// or leaves unanswered past its time-out: libatspi hands back an empty answer and an error. The
// backend of this process makes its calls through these while they are armed.

namespace moxly::test {

enum class AtspiCall {
    DocumentAttribute, // a web page's address
    Parent,            // an element's parent
};

// Every call of that kind fails for the object's lifetime.
class AtspiCallsFail {
public:
    explicit AtspiCallsFail(AtspiCall call);
    ~AtspiCallsFail();
    AtspiCallsFail(const AtspiCallsFail&) = delete;
    AtspiCallsFail& operator=(const AtspiCallsFail&) = delete;

private:
    AtspiCall call_;
};

} // namespace moxly::test
