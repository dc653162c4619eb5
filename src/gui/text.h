#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace qlx {

// The program's GBK texts at the toolkit's boundary.
inline QString toQ(std::string_view gbkText) { return QString::fromStdString(gbkToUtf8(gbkText)); }
inline std::string fromQ(const QString& s) { return utf8ToGbk(s.toStdString()); }

// A multi-line text as the toolkit wants it: CR LF becomes LF.
inline QString toQLines(const std::string& gbkText) {
  QString s = toQ(gbkText);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

}  // namespace qlx
