#include "os/utf.h"

namespace os {

namespace {

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendUtf16(char32_t c, std::u16string* out) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
    return;
  }
  c -= 0x10000;
  out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

void AppendUtf8(char32_t c, std::string* out) {
  auto byte = [out](char32_t b) { out->push_back(static_cast<char>(b)); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6));
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3F));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

// What a leading byte says of its character: how many bytes follow, the
// bits it gives, and the range its first following byte must be in, which
// rules out overlong forms, surrogates and values beyond U+10FFFF.
struct Lead {
  int following = -1;  // -1: the byte cannot begin a character
  char32_t bits = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

Lead LeadOf(unsigned char b) {
  Lead lead;
  if (b >= 0xC2 && b <= 0xDF) {
    lead = {1, b & 0x1Fu};
  } else if (b >= 0xE0 && b <= 0xEF) {
    lead = {2, b & 0x0Fu};
    if (b == 0xE0) lead.low = 0xA0;
    if (b == 0xED) lead.high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    lead = {3, b & 0x07u};
    if (b == 0xF0) lead.low = 0x90;
    if (b == 0xF4) lead.high = 0x8F;
  }
  return lead;
}

}  // namespace

void Utf8ToUtf16::Convert(std::string_view bytes, std::u16string* out) {
  // The held bytes go first; console pieces are small, so the copy is too.
  std::string text = held_;
  text.append(bytes);
  held_.clear();
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out->push_back(b);
      ++i;
      continue;
    }
    Lead lead = LeadOf(b);
    if (lead.following < 0) {
      AppendUtf16(kReplacementCharacter, out);
      ++i;
      continue;
    }
    char32_t c = lead.bits;
    size_t next = i + 1;
    int got = 0;
    while (got < lead.following && next < text.size()) {
      auto f = static_cast<unsigned char>(text[next]);
      if (f < lead.low || f > lead.high) break;
      c = (c << 6) | (f & 0x3Fu);
      lead.low = 0x80;
      lead.high = 0xBF;
      ++got;
      ++next;
    }
    if (got == lead.following) {
      AppendUtf16(c, out);
    } else if (next == text.size()) {
      // Only the end of the piece stopped it: the rest may come next.
      held_.assign(text, i);
      return;
    } else {
      // The byte that broke it off is looked at anew, as a lead byte.
      AppendUtf16(kReplacementCharacter, out);
    }
    i = next;
  }
}

void Utf16ToUtf8::Convert(std::u16string_view units, std::string* out) {
  for (char16_t u : units) {
    if (high_ != 0) {
      char16_t high = high_;
      high_ = 0;
      if (IsLowSurrogate(u)) {
        AppendUtf8(0x10000 + ((high - 0xD800u) << 10) + (u - 0xDC00u), out);
        continue;
      }
      AppendUtf8(kReplacementCharacter, out);
    }
    if (IsHighSurrogate(u)) {
      high_ = u;
    } else if (IsLowSurrogate(u)) {
      AppendUtf8(kReplacementCharacter, out);
    } else {
      AppendUtf8(u, out);
    }
  }
}

}  // namespace os
