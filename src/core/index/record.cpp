/*
 * Defines the nineteen fields of an index record: their names, their types, their empty values,
 * and the one rule that turns a value into GBK text. fieldType decides a field's type, and
 * emptyValue and IndexRecord::text follow from it. IndexRecord maps field numbers 1..19 onto its
 * members for get and set. description and splitDescription join and cut the eight 256-byte
 * description pieces.
 */
#include "index/record.h"

#include <algorithm>
#include <charconv>

#include "platform/codepage.h"

namespace qlx {

// Names in field order: the name of field n sits at n - 1.
const std::array<std::string_view, field::kCount>& fieldNamesUtf8() {
  static const std::array<std::string_view, field::kCount> names = {
      "序号",   "编码",      "名称",      "作者",      "图片地址", "是否失效", "描述1",
      "描述2",  "描述3",     "描述4",     "描述5",     "描述6",    "描述7",    "描述8",
      "主分类", "明细分类1", "明细分类2", "明细分类3", "更新日期"};
  return names;
}

// Every number other than 1, 6 and 19 counts as text, numbers outside 1..19 included.
FieldType fieldType(int fieldNo) {
  switch (fieldNo) {
    case field::kSeq: return FieldType::Integer;
    case field::kGone: return FieldType::Logical;
    case field::kUpdated: return FieldType::DateTime;
    default: return FieldType::Text;
  }
}

FieldValue emptyValue(int fieldNo) {
  switch (fieldType(fieldNo)) {
    case FieldType::Integer: return int32_t{0};
    case FieldType::Logical: return false;
    case FieldType::DateTime: return DateTime{};
    case FieldType::Text: break;
  }
  return std::string{};
}

// Writes no terminating zero; a null date-time writes nothing and returns 0.
size_t writeDateTimeText(const DateTime& dt, char* out) {
  if (dt.isNull()) return 0;
  // The units are converted to GBK once and kept for every later call.
  static const std::string kYear = gbk("年"), kMonth = gbk("月"), kDay = gbk("日"),
                           kHour = gbk("时"), kMinute = gbk("分"), kSecond = gbk("秒");
  char* at = out;
  auto put = [&at, out](int number, const std::string& unit) {
    at = std::to_chars(at, out + kDateTimeTextMax, number).ptr;
    at = std::copy(unit.begin(), unit.end(), at);
  };
  put(dt.year, kYear);
  put(dt.month, kMonth);
  put(dt.day, kDay);
  // The time shows up to its last part that is not zero.
  const int parts = dt.second != 0 ? 3 : dt.minute != 0 ? 2 : dt.hour != 0 ? 1 : 0;
  if (parts >= 1) put(dt.hour, kHour);
  if (parts >= 2) put(dt.minute, kMinute);
  if (parts >= 3) put(dt.second, kSecond);
  return static_cast<size_t>(at - out);
}

std::string dateTimeText(const DateTime& dt) {
  // The buffer is left unset: only the length written into it becomes the string.
  char text[kDateTimeTextMax];
  return {text, writeDateTimeText(dt, text)};
}

std::string fieldText(const FieldValue& value) {
  static const std::string kTrue = gbk("真"), kFalse = gbk("假");
  struct Visitor {
    std::string operator()(int32_t v) const { return std::to_string(v); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(bool v) const { return v ? kTrue : kFalse; }
    std::string operator()(const DateTime& v) const { return dateTimeText(v); }
  };
  return std::visit(Visitor{}, value);
}

// A field number outside 1..19 gives an empty text value.
FieldValue IndexRecord::get(int f) const {
  if (f == field::kSeq) return seq;
  if (f == field::kCode) return code;
  if (f == field::kName) return name;
  if (f == field::kAuthor) return author;
  if (f == field::kImageUrl) return imageUrl;
  if (f == field::kGone) return gone;
  if (f >= field::kDesc1 && f <= field::kDesc8) return desc[static_cast<size_t>(f - field::kDesc1)];
  if (f == field::kMainType) return mainType;
  if (f >= field::kTag1 && f <= field::kTag3) return tags[static_cast<size_t>(f - field::kTag1)];
  if (f == field::kUpdated) return updated;
  return std::string{};
}

// v must hold the field's own type, or std::get throws std::bad_variant_access; a number outside
// 1..19 changes nothing.
void IndexRecord::set(int f, FieldValue v) {
  if (f == field::kSeq) seq = std::get<int32_t>(v);
  else if (f == field::kCode) code = std::get<std::string>(std::move(v));
  else if (f == field::kName) name = std::get<std::string>(std::move(v));
  else if (f == field::kAuthor) author = std::get<std::string>(std::move(v));
  else if (f == field::kImageUrl) imageUrl = std::get<std::string>(std::move(v));
  else if (f == field::kGone) gone = std::get<bool>(v);
  else if (f >= field::kDesc1 && f <= field::kDesc8)
    desc[static_cast<size_t>(f - field::kDesc1)] = std::get<std::string>(std::move(v));
  else if (f == field::kMainType) mainType = std::get<std::string>(std::move(v));
  else if (f >= field::kTag1 && f <= field::kTag3)
    tags[static_cast<size_t>(f - field::kTag1)] = std::get<std::string>(std::move(v));
  else if (f == field::kUpdated) updated = std::get<DateTime>(v);
}

std::string IndexRecord::text(int f) const {
  switch (f) {
    case field::kSeq: return std::to_string(seq);
    case field::kGone: return fieldText(gone);
    case field::kUpdated: return dateTimeText(updated);
    // Every other field is text here, so get yields a string; a number outside 1..19 gives "".
    default: return std::get<std::string>(get(f));
  }
}

std::string IndexRecord::description() const {
  std::string s;
  for (const auto& d : desc) s += d;
  return s;
}

std::array<std::string, field::kDescCount> splitDescription(std::string_view d) {
  std::array<std::string, field::kDescCount> pieces;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const size_t start = i * field::kDescPieceBytes;
    if (start < d.size()) pieces[i] = std::string(d.substr(start, field::kDescPieceBytes));
  }
  return pieces;
}

}  // namespace qlx
