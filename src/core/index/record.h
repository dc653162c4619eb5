#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/clock.h"

namespace qlx {

// The nineteen fields of an index record, numbered as the store numbers them.
namespace field {
constexpr int kSeq = 1;       // 序号
constexpr int kCode = 2;      // 编码, the WorkshopId
constexpr int kName = 3;      // 名称
constexpr int kAuthor = 4;    // 作者
constexpr int kImageUrl = 5;  // 图片地址
constexpr int kGone = 6;      // 是否失效
constexpr int kDesc1 = 7;     // 描述1 .. 描述8 are 7 .. 14
constexpr int kDesc8 = 14;
constexpr int kMainType = 15;  // 主分类
constexpr int kTag1 = 16;      // 明细分类1 .. 3 are 16 .. 18
constexpr int kTag3 = 18;
constexpr int kUpdated = 19;  // 更新日期
constexpr int kCount = 19;
constexpr int kDescCount = 8;
constexpr size_t kDescPieceBytes = 256;
}  // namespace field

// Field names as UTF-8 (they are also the titles of the main list's columns).
const std::array<std::string_view, field::kCount>& fieldNamesUtf8();

enum class FieldType { Integer, Text, Logical, DateTime };
FieldType fieldType(int fieldNo);

using FieldValue = std::variant<int32_t, std::string, bool, DateTime>;

// The empty value of a field's type: 0, "", false or the empty date-time.
FieldValue emptyValue(int fieldNo);

// The one rule by which a value is shown as text (GBK bytes).
std::string fieldText(const FieldValue& value);
std::string dateTimeText(const DateTime& dt);
// The longest dateTimeText: six numbers of up to eleven characters, each
// with a two-byte unit.
constexpr size_t kDateTimeTextMax = size_t{6} * (11 + 2);
// dateTimeText written into out (kDateTimeTextMax bytes at least) without
// asking for memory; returns its length.
size_t writeDateTimeText(const DateTime& dt, char* out);

// One record, all nineteen fields.
struct IndexRecord {
  int32_t seq = 0;
  std::string code, name, author, imageUrl;
  bool gone = false;
  std::array<std::string, field::kDescCount> desc;
  std::string mainType;
  std::array<std::string, 3> tags;
  DateTime updated;

  FieldValue get(int fieldNo) const;
  void set(int fieldNo, FieldValue value);
  // FieldText of field fieldNo.
  std::string text(int fieldNo) const;
  // 描述1 to 描述8 joined in order.
  std::string description() const;
};

// Splits a description into the eight 256-byte pieces; bytes past 2048 are lost.
std::array<std::string, field::kDescCount> splitDescription(std::string_view desc);

}  // namespace qlx
