#include "platform/keyvalues.h"

#include <optional>

namespace qlx {

namespace {

bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

enum class Token { End, Open, Close, Text, Condition };

// Cuts the text into tokens. Every call that does not return End moves past
// at least one byte, so reading ends after at most as many tokens as bytes.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  Token next(std::string& text) {
    for (;;) {
      while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) <= ' ') ++pos_;
      if (pos_ >= s_.size()) return Token::End;
      if (s_.compare(pos_, 2, "//") != 0) break;
      const size_t eol = s_.find('\n', pos_);
      pos_ = eol == std::string_view::npos ? s_.size() : eol + 1;
    }
    const char c = s_[pos_];
    if (c == '{' || c == '}') {
      ++pos_;
      return c == '{' ? Token::Open : Token::Close;
    }
    if (c == '"') {
      quoted(text);
      return Token::Text;
    }
    if (c == '[') {
      // A platform condition: up to its closing bracket, on its own line.
      size_t end = pos_ + 1;
      while (end < s_.size() && s_[end] != ']' && s_[end] != '\n') ++end;
      pos_ = end < s_.size() && s_[end] == ']' ? end + 1 : end;
      return Token::Condition;
    }
    const size_t start = pos_;
    while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) > ' ' && s_[pos_] != '"' &&
           s_[pos_] != '{' && s_[pos_] != '}')
      ++pos_;
    text.assign(s_.substr(start, pos_ - start));
    return Token::Text;
  }

 private:
  void quoted(std::string& text) {
    text.clear();
    ++pos_;  // the opening quote
    while (pos_ < s_.size() && s_[pos_] != '"') {
      // The plain run up to the next quote or backslash, in one piece.
      size_t end = s_.find_first_of("\"\\", pos_);
      if (end == std::string_view::npos) end = s_.size();
      text.append(s_.substr(pos_, end - pos_));
      pos_ = end;
      if (pos_ >= s_.size() || s_[pos_] == '"') break;
      ++pos_;  // the backslash
      if (pos_ >= s_.size()) {
        text.push_back('\\');
        break;
      }
      const char e = s_[pos_++];
      switch (e) {
        case '\\': text.push_back('\\'); break;
        case '"': text.push_back('"'); break;
        case 'n': text.push_back('\n'); break;
        case 't': text.push_back('\t'); break;
        default:
          // Not an escape Steam writes: the backslash stands for itself.
          text.push_back('\\');
          text.push_back(e);
      }
    }
    if (pos_ < s_.size()) ++pos_;  // the closing quote
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

const KeyValue* KeyValue::find(std::string_view k) const {
  for (const KeyValue& child : children)
    if (sameKey(child.key, k)) return &child;
  return nullptr;
}

std::string KeyValue::text(std::string_view k) const {
  const KeyValue* child = find(k);
  return child && !child->block ? child->value : std::string();
}

KeyValue parseKeyValues(std::string_view input) {
  KeyValue root;
  root.block = true;
  // The open blocks, the root first. Entries are only ever added to the
  // innermost one, so the pointers to the outer ones stay valid.
  std::vector<KeyValue*> open{&root};
  int skipping = 0;  // depth inside a block too deep to keep
  std::optional<std::string> key;
  std::string text;
  Lexer lexer(input);
  for (Token t; (t = lexer.next(text)) != Token::End;) {
    switch (t) {
      case Token::Condition: break;
      case Token::Open:
        if (skipping > 0 || open.size() > static_cast<size_t>(kKeyValuesMaxDepth)) {
          ++skipping;
        } else {
          KeyValue& block = open.back()->children.emplace_back();
          block.key = key.value_or(std::string());
          block.block = true;
          open.push_back(&block);
        }
        key.reset();
        break;
      case Token::Close:
        key.reset();  // a key with no value
        if (skipping > 0) --skipping;
        else if (open.size() > 1) open.pop_back();
        break;
      case Token::Text:
        if (skipping > 0) break;
        if (key) {
          KeyValue& entry = open.back()->children.emplace_back();
          entry.key = std::move(*key);
          entry.value = std::move(text);
          key.reset();
        } else {
          key = std::move(text);
        }
        break;
      case Token::End: break;
    }
  }
  return root;
}

}  // namespace qlx
