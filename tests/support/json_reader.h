// A strict reader of JSON text (RFC 8259), for tests that read back what a
// program printed: well-formed UTF-8 only, no trailing commas, no control
// characters inside strings, nothing after the value.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sleuther_test {

// One node of the parsed tree. The kind tells which of the other fields counts; the rest keep
// their defaults.
struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's characters, as UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // Also true for the null that operator[] returns for something missing, so an absent member and
  // an explicit null look the same here.
  bool IsNull() const { return kind == Kind::Null; }
  // The member or item, or a null value when there is none.
  const JsonValue& operator[](const std::string& key) const {
    // One shared null that outlives the call, so the returned reference stays valid and a chain
    // such as v["a"]["b"] ends in null when "a" is missing.
    static const JsonValue kNone;
    auto it = members.find(key);
    return it == members.end() ? kNone : it->second;
  }
  const JsonValue& operator[](std::size_t index) const {
    static const JsonValue kNone;
    return index < items.size() ? items[index] : kNone;
  }
};

// A recursive-descent parser over a single position, at_, that only moves forward. Each parsing
// method leaves at_ just behind what it consumed; the first failure sets error_ and passes false
// up through all callers.
class JsonReader {
 public:
  // False, with `error` saying where and what, for text that is not JSON.
  static bool Read(std::string_view text, JsonValue& out, std::string& error) {
    // Expects a freshly made out, since strings and items are appended to what it holds. After a
    // failure it may be partly filled.
    JsonReader r(text);
    if (!r.Value(out, 0)) {
      // The position is where reading stopped, which can lie just behind the offending character,
      // as with a bad hex digit.
      error = r.error_ + " at byte " + std::to_string(r.at_);
      return false;
    }
    r.Blanks();
    if (r.at_ != text.size()) {
      error = "text after the value at byte " + std::to_string(r.at_);
      return false;
    }
    return true;
  }

 private:
  explicit JsonReader(std::string_view text) : s_(text) {}

  // Returns false so that a caller can record the reason and give up in one statement.
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }
  void Blanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }
  // Looks only at the word itself; in "nullx" the leftover x is refused by the caller, which
  // expects a separator or the end.
  bool Literal(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return Fail("unknown word");
    at_ += word.size();
    return true;
  }

  bool Value(JsonValue& out, int depth) {
    // Bounds the recursion. The outermost value has depth 0, so 65 nested arrays with the
    // innermost empty are accepted and a 66th is refused.
    if (depth > 64) return Fail("nested too deeply");
    Blanks();
    if (at_ >= s_.size()) return Fail("end of text where a value belongs");
    char c = s_[at_];
    if (c == '{') return Object(out, depth);
    if (c == '[') return Array(out, depth);
    if (c == '"') {
      out.kind = JsonValue::Kind::String;
      return String(out.text);
    }
    if (c == 't' || c == 'f') {
      out.kind = JsonValue::Kind::Bool;
      out.boolean = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      out.kind = JsonValue::Kind::Null;
      return Literal("null");
    }
    // Everything not recognised by its first character ends up here too, and Number then reports
    // "not a value".
    return Number(out);
  }

  bool Object(JsonValue& out, int depth) {
    out.kind = JsonValue::Kind::Object;
    ++at_;
    Blanks();
    // The empty object is settled before the loop, so inside the loop a key must follow each comma
    // and {"a":1,} fails.
    if (at_ < s_.size() && s_[at_] == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      Blanks();
      std::string key;
      // String may already have recorded a more exact reason, which is kept; the general message
      // is used only when no opening quote was found.
      if (at_ >= s_.size() || s_[at_] != '"' || !String(key)) return error_.empty() ? Fail("a key expected") : false;
      Blanks();
      if (at_ >= s_.size() || s_[at_] != ':') return Fail("':' expected");
      ++at_;
      JsonValue member;
      if (!Value(member, depth + 1)) return false;
      // Checked once the second value has been read, so the reported position lies behind that
      // value.
      if (out.members.count(key)) return Fail("a key given twice");
      out.members[key] = std::move(member);
      Blanks();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == '}') {
        ++at_;
        return true;
      }
      return Fail("',' or '}' expected");
    }
  }

  bool Array(JsonValue& out, int depth) {
    out.kind = JsonValue::Kind::Array;
    ++at_;
    Blanks();
    // As with objects, "[]" is accepted only here; in [1,] the bracket after the comma reaches
    // Value and fails as "not a value".
    if (at_ < s_.size() && s_[at_] == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      JsonValue item;
      if (!Value(item, depth + 1)) return false;
      out.items.push_back(std::move(item));
      Blanks();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == ']') {
        ++at_;
        return true;
      }
      return Fail("',' or ']' expected");
    }
  }

  // Checks the JSON grammar by hand before converting, because stod alone would also take forms
  // such as hexadecimal or "inf".
  bool Number(JsonValue& out) {
    std::size_t start = at_;
    auto digits = [&] {
      std::size_t from = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    // A leading zero stands alone: in "012" the number ends after the 0 and the caller trips over
    // the "12".
    if (at_ < s_.size() && s_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return Fail("not a value");
    }
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (!digits()) return Fail("digits expected after '.'");
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digits()) return Fail("digits expected in the exponent");
    }
    out.kind = JsonValue::Kind::Number;
    out.number = std::stod(std::string(s_.substr(start, at_ - start)));
    return true;
  }

  // Encodes a code point as one to four UTF-8 bytes, six bits in each continuation byte. 0x20AC
  // takes the three-byte branch and becomes E2 82 AC.
  static void Append(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  bool Hex4(std::uint32_t& value) {
    if (at_ + 4 > s_.size()) return Fail("short \\u escape");
    value = 0;
    for (int i = 0; i < 4; ++i) {
      char h = s_[at_++];
      int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (d < 0) return Fail("bad \\u escape");
      value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  }

  // One UTF-8 character, checked (no overlong forms, no surrogates).
  bool Utf8(std::string& out) {
    unsigned char first = static_cast<unsigned char>(s_[at_]);
    // The leading bits give the length; 0 marks a byte that cannot start a multi-byte character,
    // such as a stray continuation byte.
    std::size_t length = (first >> 5) == 0x6 ? 2 : (first >> 4) == 0xE ? 3 : (first >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at_ + length > s_.size()) return Fail("not UTF-8");
    // Keeps the payload bits of the first byte: the mask is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    std::uint32_t c = first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      unsigned char next = static_cast<unsigned char>(s_[at_ + i]);
      if ((next & 0xC0) != 0x80) return Fail("not UTF-8");
      c = (c << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    constexpr std::uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return Fail("not UTF-8");
    out.append(s_.substr(at_, length));
    at_ += length;
    return true;
  }

  bool String(std::string& out) {
    ++at_;  // the opening quote
    for (;;) {
      if (at_ >= s_.size()) return Fail("unterminated string");
      // Unsigned, so that bytes from 0x80 up go to Utf8 and are not mistaken for negative, hence
      // control, characters.
      unsigned char c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return Fail("control character in a string");
      if (c >= 0x80) {
        if (!Utf8(out)) return false;
        continue;
      }
      ++at_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= s_.size()) return Fail("unterminated escape");
      char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t value = 0;
          if (!Hex4(value)) return false;
          if (value >= 0xD800 && value <= 0xDBFF) {
            std::uint32_t low = 0;
            if (s_.substr(at_, 2) != "\\u") return Fail("lone surrogate");
            at_ += 2;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return Fail("bad surrogate pair");
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
          } else if (value >= 0xDC00 && value <= 0xDFFF) {
            return Fail("lone surrogate");
          }
          Append(out, value);
          break;
        }
        default:
          return Fail("unknown escape");
      }
    }
  }

  // A view only: the text must outlive the reader, which it does because the reader lives within
  // Read.
  std::string_view s_;
  std::size_t at_ = 0;
  // Empty until the first failure; Object relies on that to tell whether String has already given
  // a reason.
  std::string error_;
};

}  // namespace sleuther_test
