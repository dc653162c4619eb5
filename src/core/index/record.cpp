#include "index/record.h"

#include "platform/codepage.h"

namespace qlx {

const std::array<std::string_view, field::kCount>& fieldNamesUtf8() {
  static const std::array<std::string_view, field::kCount> names = {
      "序号",   "编码",      "名称",      "作者",      "图片地址", "是否失效", "描述1",
      "描述2",  "描述3",     "描述4",     "描述5",     "描述6",    "描述7",    "描述8",
      "主分类", "明细分类1", "明细分类2", "明细分类3", "更新日期"};
  return names;
}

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

std::string dateTimeText(const DateTime& dt) {
  if (dt.isNull()) return {};
  static const std::string kYear = gbk("年"), kMonth = gbk("月"), kDay = gbk("日"),
                           kHour = gbk("时"), kMinute = gbk("分"), kSecond = gbk("秒");
  std::string s = std::to_string(dt.year) + kYear + std::to_string(dt.month) + kMonth +
                  std::to_string(dt.day) + kDay;
  if (dt.second != 0) {
    s += std::to_string(dt.hour) + kHour + std::to_string(dt.minute) + kMinute +
         std::to_string(dt.second) + kSecond;
  } else if (dt.minute != 0) {
    s += std::to_string(dt.hour) + kHour + std::to_string(dt.minute) + kMinute;
  } else if (dt.hour != 0) {
    s += std::to_string(dt.hour) + kHour;
  }
  return s;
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
