// libatspi's and GLib's headers first: Qt's keyword macros clash with them.
#include <atspi/atspi.h>
#include <dlfcn.h>

#include "AtspiFailureFixtures.h"
#include <atomic>

namespace {

std::atomic<bool> documentAttributeFails{false};
std::atomic<bool> parentFails{false};

std::atomic<bool>& flag(moxly::test::AtspiCall call)
{
    return call == moxly::test::AtspiCall::Parent ? parentFails : documentAttributeFails;
}

void setUnanswered(GError** error)
{
    g_set_error_literal(error, g_quark_from_static_string("atspi_error"), 1, "the application did not answer in time");
}

// libatspi's own function of that name.
template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace moxly::test {

AtspiCallsFail::AtspiCallsFail(AtspiCall call) : call_(call) { flag(call_) = true; }

AtspiCallsFail::~AtspiCallsFail() { flag(call_) = false; }

} // namespace moxly::test

// These stand in for libatspi's functions in this test program, and hand on to them unless armed.

extern "C" gchar* atspi_document_get_document_attribute_value(AtspiDocument* obj, gchar* attribute, GError** error)
{
    if (documentAttributeFails) {
        setUnanswered(error);
        return g_strdup("");
    }
    using Read = gchar* (*)(AtspiDocument*, gchar*, GError**);
    static const Read read = real<Read>("atspi_document_get_document_attribute_value");
    return read(obj, attribute, error);
}

extern "C" AtspiAccessible* atspi_accessible_get_parent(AtspiAccessible* obj, GError** error)
{
    if (parentFails) {
        setUnanswered(error);
        return nullptr;
    }
    using Read = AtspiAccessible* (*)(AtspiAccessible*, GError**);
    static const Read read = real<Read>("atspi_accessible_get_parent");
    return read(obj, error);
}
