#include "store/key_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace store {

namespace {

// Bytes from the most common in a ledger to the rarer: the bytes of
// "Name: " and of the balance line "$ 250 in debt." stand in every record;
// then common lower-case letters, capitals (a name's initials), rarer
// letters and punctuation. A byte not listed (a control byte, one of a
// letter with an accent) is taken as rarer than all of them.
constexpr std::string_view kCommonFirst =
    " :Name$\ttidbn.0123456789-oshrlcuSCMBPTDRLAHGKJWfwgypvEFIOVYUZQXkxjqz,'&/"
    "()";

constexpr std::array<uint8_t, 256> Commonness() {
  std::array<uint8_t, 256> rank{};
  for (size_t i = kCommonFirst.size(); i-- > 0;) {
    rank[static_cast<unsigned char>(kCommonFirst[i])] =
        static_cast<uint8_t>(kCommonFirst.size() - i);
  }
  return rank;
}

constexpr std::array<uint8_t, 256> kCommonness = Commonness();

// The offset of `key`'s rarest byte, other than `other`; of equally rare
// ones the last, since names that share a start are more usual than names
// that share an end. npos when there is none.
size_t RarestOffset(std::string_view key, size_t other) {
  size_t best = std::string_view::npos;
  for (size_t i = 0; i < key.size(); ++i) {
    if (i == other) continue;
    if (best == std::string_view::npos ||
        kCommonness[static_cast<unsigned char>(key[i])] <=
            kCommonness[static_cast<unsigned char>(key[best])]) {
      best = i;
    }
  }
  return best;
}

}  // namespace

KeySearch::KeySearch(std::string_view key) : key_(key) {
  if (key_.empty()) return;
  first_ = RarestOffset(key_, std::string_view::npos);
  second_ = RarestOffset(key_, first_);
  // A key of one byte compares it twice.
  if (second_ == std::string_view::npos) second_ = first_;
}

bool KeySearch::IsKeyLine(std::string_view lines, size_t at) const {
  const size_t end = at + key_.size();
  if (end >= lines.size()) return false;  // no room for a line feed
  if (at > 0 && lines[at - 1] != '\n') return false;
  if (lines.compare(at, key_.size(), key_) != 0) return false;
  // A CR just before the line feed belongs to the line's end, not to its
  // text: a key that ends in a CR needs another one after it.
  if (lines[end] == '\n') return key_.empty() || key_.back() != '\r';
  return lines[end] == '\r' && end + 1 < lines.size() && lines[end + 1] == '\n';
}

size_t KeySearch::FindPlain(std::string_view lines) const {
  return FindPlainFrom(lines, 0);
}

// Finds the rarer byte with memchr, which the C library does fast, and
// compares the other byte, then the whole line, where it stands.
size_t KeySearch::FindPlainFrom(std::string_view lines, size_t from) const {
  const size_t n = lines.size();
  const size_t k = key_.size();
  if (k == 0) {
    // An empty key is an empty line: each line start is looked at.
    for (size_t at = from; at < n;) {
      if (IsKeyLine(lines, at)) return at;
      size_t lf = lines.find('\n', at);
      if (lf == std::string_view::npos) break;
      at = lf + 1;
    }
    return std::string_view::npos;
  }
  const char* data = lines.data();
  for (size_t at = from; at + k < n;) {
    // Key starts from `at` to n - k - 1: a key line needs a line feed
    // after it.
    const void* hit = std::memchr(data + at + first_, key_[first_], n - k - at);
    if (hit == nullptr) break;
    size_t start =
        static_cast<size_t>(static_cast<const char*>(hit) - data) - first_;
    if (data[start + second_] == key_[second_] && IsKeyLine(lines, start)) {
      return start;
    }
    at = start + 1;
  }
  return std::string_view::npos;
}

size_t KeySearch::Find(std::string_view lines) const {
#ifdef __SSE2__
  const size_t n = lines.size();
  const size_t k = key_.size();
  if (k == 0) return FindPlain(lines);
  const char* data = lines.data();
  const __m128i first = _mm_set1_epi8(key_[first_]);
  const __m128i second = _mm_set1_epi8(key_[second_]);
  // The key's first 16 bytes (fewer in a shorter key), to turn a candidate
  // down in one comparison: names that share the compared bytes, such as
  // ones that differ in a letter, can be many.
  char head_bytes[16] = {};
  const size_t head = std::min<size_t>(k, 16);
  std::memcpy(head_bytes, key_.data(), head);
  const __m128i key_head =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(head_bytes));
  const unsigned head_mask = (1u << head) - 1;
  const size_t first_at = first_;
  const size_t second_at = second_;
  // Whether the key's two bytes stand where a key starting at each of the
  // 16 places from `at` has them: one bit a place.
  auto candidates = [&](size_t at) {
    __m128i a =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + first_at));
    __m128i b = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(data + at + second_at));
    return _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second));
  };
  auto bits = [](__m128i v) {
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
  };
  // 64 places a round. Its loads, of the compared bytes and of a
  // candidate's first 16, stay before the run's last byte, a line feed.
  const size_t reach = std::max<size_t>(k, 16);
  size_t at = 0;
  for (; at + 63 + reach < n; at += 64) {
    __m128i c0 = candidates(at);
    __m128i c1 = candidates(at + 16);
    __m128i c2 = candidates(at + 32);
    __m128i c3 = candidates(at + 48);
    __m128i any = _mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3));
    if (_mm_movemask_epi8(any) == 0) continue;
    uint64_t mask = bits(c0) | bits(c1) << 16 | bits(c2) << 32 | bits(c3) << 48;
    for (; mask != 0; mask &= mask - 1) {
      const size_t start = at + static_cast<size_t>(std::countr_zero(mask));
      if (start > 0 && data[start - 1] != '\n') continue;
      __m128i here =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start));
      auto same = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(here, key_head)));
      if ((same & head_mask) == head_mask && IsKeyLine(lines, start)) {
        return start;
      }
    }
  }
  return FindPlainFrom(lines, at);
#else
  return FindPlain(lines);
#endif
}

void KeyLines::Index(std::string_view run) {
  found_.clear();
  const size_t k = search_.key().size();
  for (size_t at; (at = search_.Find(run)) != std::string_view::npos;) {
    found_.push_back(run.data() + at);
    // Past the key line: the key, then a line feed or a CR and line feed.
    size_t taken = k + (run[at + k] == '\r' ? 2 : 1);
    run.remove_prefix(at + taken);
  }
}

size_t KeyLines::Find(std::string_view rest) const {
  auto first = std::lower_bound(found_.begin(), found_.end(), rest.data());
  if (first == found_.end()) return std::string_view::npos;
  return static_cast<size_t>(*first - rest.data());
}

}  // namespace store
