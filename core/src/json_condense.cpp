// Shortening the long strings of a transcript line that its reader never looks into, before the full parse.
#include "json_condense.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace ambrel::json {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The bytes of a 64-byte block that matter inside a string, one bit per byte.
struct BlockMasks {
    std::uint64_t quote = 0;
    std::uint64_t backslash = 0;
    std::uint64_t control = 0;        // below 0x20
    std::uint64_t escape_letter = 0;  // one of " \ / b f n r t u
    std::uint64_t u = 0;              // the letter u, which begins four hex digits after a backslash
};

constexpr std::size_t kBlockBytes = 64;

#if defined(__SSE2__)
// The escape letters are found only from the first backslash on, or from the start when the block's first byte is
// escaped: they are only looked at after a backslash.
BlockMasks block_masks(const char* block, bool first_escaped) {
    BlockMasks masks;
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        auto bits = [&](__m128i found) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found))) << (16 * part);
        };
        auto equals = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i control_max = _mm_set1_epi8(0x1F);
        const __m128i quote = equals('"');
        const __m128i backslash = equals('\\');
        masks.quote |= bits(quote);
        masks.backslash |= bits(backslash);
        masks.control |= bits(_mm_cmpeq_epi8(_mm_max_epu8(v, control_max), control_max));
        if (masks.backslash != 0 || first_escaped) {
            const __m128i letters =
                _mm_or_si128(_mm_or_si128(_mm_or_si128(quote, backslash), _mm_or_si128(equals('/'), equals('b'))),
                             _mm_or_si128(_mm_or_si128(equals('f'), equals('n')),
                                          _mm_or_si128(_mm_or_si128(equals('r'), equals('t')), equals('u'))));
            masks.escape_letter |= bits(letters);
            masks.u |= bits(equals('u'));
        }
    }
    return masks;
}
// The same with one 64-byte register, on processors that have it.
__attribute__((target("avx512f,avx512bw"))) BlockMasks block_masks_avx512(const char* block, bool first_escaped) {
    const __m512i v = _mm512_loadu_si512(block);
#define AMBREL_BYTES_EQUAL(c) static_cast<std::uint64_t>(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c)))
    BlockMasks masks;
    masks.quote = AMBREL_BYTES_EQUAL('"');
    masks.backslash = AMBREL_BYTES_EQUAL('\\');
    masks.control = _mm512_cmple_epu8_mask(v, _mm512_set1_epi8(0x1F));
    if (masks.backslash != 0 || first_escaped) {
        masks.u = AMBREL_BYTES_EQUAL('u');
        masks.escape_letter = masks.quote | masks.backslash | masks.u | AMBREL_BYTES_EQUAL('/') |
                              AMBREL_BYTES_EQUAL('b') | AMBREL_BYTES_EQUAL('f') | AMBREL_BYTES_EQUAL('n') |
                              AMBREL_BYTES_EQUAL('r') | AMBREL_BYTES_EQUAL('t');
    }
#undef AMBREL_BYTES_EQUAL
    return masks;
}
#else
BlockMasks block_masks(const char* block, bool) {
    BlockMasks masks;
    for (std::size_t i = 0; i < kBlockBytes; ++i) {
        const auto c = static_cast<unsigned char>(block[i]);
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (c == '"') masks.quote |= bit;
        if (c == '\\') masks.backslash |= bit;
        if (c < 0x20) masks.control |= bit;
        if (std::memchr("\"\\/bfnrtu", c, 9) != nullptr) masks.escape_letter |= bit;
        if (c == 'u') masks.u |= bit;
    }
    return masks;
}
#endif

// The bytes that a backslash escapes: the one after each backslash that is not itself escaped. `carry` says the
// block's first byte is escaped, and is set to whether the next block's is.
std::uint64_t escaped_bytes(std::uint64_t backslash, std::uint64_t& carry) {
    constexpr std::uint64_t kEvenBits = 0x5555555555555555ULL;
    backslash &= ~carry;
    const std::uint64_t follows_escape = backslash << 1 | carry;
    const std::uint64_t odd_starts = backslash & ~kEvenBits & ~follows_escape;
    std::uint64_t even_starts = 0;
    carry = __builtin_add_overflow(odd_starts, backslash, &even_starts) ? 1 : 0;
    const std::uint64_t invert = even_starts << 1;
    return (kEvenBits ^ invert) & follows_escape;
}

// A string's extent and whether its content is valid (escapes, no control characters); `end` is its closing quote.
struct StringToken {
    std::size_t end = 0;
    bool closed = false;
    bool valid = true;
    bool has_escape = false;
};

// Reads the string whose opening quote stands just before `at`, a 64-byte block at a time. A \u escape of any code
// unit is valid: lone surrogates stand for the replacement character.
template <BlockMasks (*kBlockMasks)(const char*, bool)>
[[gnu::always_inline]] inline StringToken read_string_with(std::string_view text, std::size_t at) {
    StringToken token;
#if defined(__SSE2__)
    // Most strings are short keys and values without escapes: one look at 16 bytes settles them.
    if (at + 16 <= text.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i control_max = _mm_set1_epi8(0x1F);
        const auto quote = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
        const auto other = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(_mm_max_epu8(v, control_max), control_max))));
        if (quote != 0 && (other & ((quote & -quote) - 1)) == 0) {
            token.end = at + static_cast<std::size_t>(__builtin_ctz(quote));
            token.closed = true;
            return token;
        }
    }
#endif
    std::uint64_t carry = 0;
    char tail[kBlockBytes];
    for (; at < text.size(); at += kBlockBytes) {
        const char* block = text.data() + at;
        const std::size_t available = text.size() - at;
        if (available < kBlockBytes) {
            std::memset(tail, 'x', sizeof tail);
            std::memcpy(tail, block, available);
            block = tail;
        }
        const BlockMasks masks = kBlockMasks(block, carry != 0);
        const std::uint64_t escaped = escaped_bytes(masks.backslash, carry);
        const std::uint64_t closing = masks.quote & ~escaped;
        // Only the bytes before the closing quote belong to the string; in a short last block, only those read.
        std::uint64_t inside = closing != 0 ? (closing & -closing) - 1 : ~std::uint64_t{0};
        if (available < kBlockBytes) inside &= (std::uint64_t{1} << available) - 1;
        if ((masks.control & inside) != 0) token.valid = false;
        if (const std::uint64_t escapes = escaped & inside; escapes != 0) {
            token.has_escape = true;
            if ((escapes & ~masks.escape_letter) != 0) token.valid = false;
            for (std::uint64_t bits = escapes & masks.u; bits != 0; bits &= bits - 1) {
                const std::size_t letter = at + static_cast<std::size_t>(__builtin_ctzll(bits));
                token.valid &= letter + 4 < text.size() && is_hex(text[letter + 1]) && is_hex(text[letter + 2]) &&
                               is_hex(text[letter + 3]) && is_hex(text[letter + 4]);
            }
        }
        if (closing != 0) {  // the padding of a short block holds no quote
            token.end = at + static_cast<std::size_t>(__builtin_ctzll(closing));
            token.closed = true;
            return token;
        }
    }
    return token;
}

StringToken read_string_portable(std::string_view text, std::size_t at) {
    return read_string_with<block_masks>(text, at);
}

#if defined(__SSE2__)
__attribute__((target("avx512f,avx512bw"))) StringToken read_string_avx512(std::string_view text, std::size_t at) {
    return read_string_with<block_masks_avx512>(text, at);
}
#endif

using ReadString = StringToken (*)(std::string_view, std::size_t);

ReadString string_reader(StringScan scan) {
#if defined(__SSE2__)
    static const bool has_avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    if (scan == StringScan::Fastest && has_avx512) return read_string_avx512;
#endif
    static_cast<void>(scan);
    return read_string_portable;
}

// The byte before `at` that is not white space, or 0.
char previous_token_char(std::string_view text, std::size_t at) {
    while (at > 0 && is_blank(text[at - 1])) --at;
    return at > 0 ? text[at - 1] : '\0';
}

char next_token_char(std::string_view text, std::size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    return at < text.size() ? text[at] : '\0';
}

}  // namespace

std::optional<std::string_view> condense_line(std::string_view line, StringKeys kept, std::string& out,
                                              StringScan scan) {
    const ReadString read_string = string_reader(scan);
    bool condensed = false;
    std::size_t copied = 0;  // line bytes before this are in `out`, when condensed
    std::string_view last_key;
    bool last_key_escaped = false;
    for (std::size_t at = 0;;) {
        // Between strings stand a few bytes of structure, or a number.
        std::size_t open = at;
        while (open < line.size() && open < at + 8 && line[open] != '"') ++open;
        if (open == line.size()) break;
        if (line[open] != '"') {
            const void* quote = std::memchr(line.data() + open, '"', line.size() - open);
            if (quote == nullptr) break;
            open = static_cast<std::size_t>(static_cast<const char*>(quote) - line.data());
        }
        const StringToken token = read_string(line, open + 1);
        if (!token.closed) return std::nullopt;
        const std::size_t length = token.end - open - 1;
        at = token.end + 1;
        if (next_token_char(line, at) == ':') {
            last_key = line.substr(open + 1, length);
            last_key_escaped = token.has_escape;
            continue;
        }
        if (length <= kCondenseMinBytes) continue;
        if (previous_token_char(line, open) == ':' &&
            (last_key_escaped || std::find(kept.begin(), kept.end(), last_key) != kept.end())) {
            continue;
        }
        if (!token.valid || !is_valid_utf8(line.substr(open + 1, length))) return std::nullopt;
        if (!condensed) {
            out.clear();
            condensed = true;
        }
        out.append(line.substr(copied, open + 1 - copied));
        copied = token.end;
    }
    if (!condensed) return line;
    out.append(line.substr(copied));
    return std::string_view(out);
}

}  // namespace ambrel::json
