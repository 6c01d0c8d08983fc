#include "reports/markup_text.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// The length of the valid UTF-8 sequence that starts text[i], or 0 when the
// byte there starts none (a stray continuation byte, an overlong form, a
// surrogate, a code point above U+10FFFF, a sequence cut short).
size_t utf8Length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  }
  return length;
}

// Calls `plain(c)` for each byte of the display name of `text` that is
// ASCII, `sequence(view)` for each valid multi-byte UTF-8 sequence.
template <class Plain, class Sequence>
void forDisplayName(std::string_view text, Plain plain, Sequence sequence) {
  std::string hex;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = utf8Length(text, i);
    if (length == 0 || lead < 0x20 || lead == 0x7f) {
      hex.clear();
      appendHexByte(hex, lead);
      for (const char c : hex) plain(c);
      ++i;
    } else if (length == 1) {
      plain(text[i++]);
    } else {
      sequence(text.substr(i, length));
      i += length;
    }
  }
}

}  // namespace

void appendDisplayName(std::string& out, std::string_view text) {
  forDisplayName(
      text, [&](char c) { out += c; }, [&](std::string_view s) { out += s; });
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  forDisplayName(
      text,
      [&](char c) {
        switch (c) {
          case '"': out += "\\\""; break;
          case '\\': out += "\\\\"; break;
          case '<': out += "\\u003c"; break;
          case '>': out += "\\u003e"; break;
          case '&': out += "\\u0026"; break;
          default: out += c;
        }
      },
      [&](std::string_view s) {
        // U+2028 and U+2029 end a line in older JavaScript.
        if (s == "\xe2\x80\xa8") {
          out += "\\u2028";
        } else if (s == "\xe2\x80\xa9") {
          out += "\\u2029";
        } else {
          out += s;
        }
      });
  out += '"';
}

void appendHtmlText(std::string& out, std::string_view text) {
  forDisplayName(
      text,
      [&](char c) {
        switch (c) {
          case '&': out += "&amp;"; break;
          case '<': out += "&lt;"; break;
          case '>': out += "&gt;"; break;
          case '"': out += "&quot;"; break;
          case '\'': out += "&#39;"; break;
          default: out += c;
        }
      },
      [&](std::string_view s) { out += s; });
}

void appendDotString(std::string& out, std::string_view text) {
  out += '"';
  forDisplayName(
      text,
      [&](char c) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      },
      [&](std::string_view s) { out += s; });
  out += '"';
}
