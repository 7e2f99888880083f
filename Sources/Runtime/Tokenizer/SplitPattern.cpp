#include "Runtime/Tokenizer/SplitPattern.h"

#include "Runtime/Tokenizer/TokenizerInterface.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace moxly::rt {

struct SplitPattern::Compiled {
    pcre2_code* code = nullptr;
    bool jit = false;
    ~Compiled() { pcre2_code_free(code); }
};

namespace {

// One match-data block per thread, grown to the largest pattern seen.
struct MatchData {
    pcre2_match_data* data = nullptr;
    ~MatchData() { pcre2_match_data_free(data); }
};

pcre2_match_data* matchDataFor(const pcre2_code* code)
{
    thread_local MatchData local;
    uint32_t pairs = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &pairs);
    if (!local.data || pcre2_get_ovector_count(local.data) < pairs + 1) {
        pcre2_match_data_free(local.data);
        local.data = pcre2_match_data_create(pairs + 1, nullptr);
    }
    return local.data;
}

} // namespace

SplitPattern::SplitPattern(const std::string& pattern)
    : compiled_(std::make_unique<Compiled>())
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                    PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    if (!compiled_->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw TokenizerError("the split pattern does not compile at offset " + std::to_string(offset) + ": "
                             + reinterpret_cast<const char*>(message));
    }
    compiled_->jit = pcre2_jit_compile(compiled_->code, PCRE2_JIT_COMPLETE) == 0;
}

SplitPattern::~SplitPattern() = default;

void SplitPattern::split(std::string_view text, std::vector<std::pair<size_t, size_t>>& pieces) const
{
    pcre2_match_data* data = matchDataFor(compiled_->code);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    size_t at = 0;
    size_t gapStart = 0;
    while (at < text.size()) {
        int rc = compiled_->jit
            ? pcre2_jit_match(compiled_->code, subject, text.size(), at, PCRE2_NO_UTF_CHECK, data, nullptr)
            : PCRE2_ERROR_JIT_STACKLIMIT;
        if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) // the interpreter has no small fixed stack
            rc = pcre2_match(compiled_->code, subject, text.size(), at, PCRE2_NO_UTF_CHECK, data, nullptr);
        if (rc == PCRE2_ERROR_NOMATCH)
            break;
        if (rc < 0) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(rc, message, sizeof message);
            throw TokenizerError(std::string("splitting the text failed: ") + reinterpret_cast<const char*>(message));
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        const size_t start = ovector[0];
        size_t end = ovector[1];
        if (end == start) {
            // An empty match is no piece: step over one character and search on.
            at = start + 1;
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
                ++at;
            continue;
        }
        if (start > gapStart)
            pieces.emplace_back(gapStart, start - gapStart);
        pieces.emplace_back(start, end - start);
        at = gapStart = end;
    }
    if (gapStart < text.size())
        pieces.emplace_back(gapStart, text.size() - gapStart);
}

} // namespace moxly::rt
