#pragma once

#include <string>

struct sqlite3;

namespace qlx::test {

// Another program with the index open through its own connection, holding
// a lock until release() or its end.
class OtherProgram {
 public:
  enum class Hold {
    Reading,  // a read transaction: others may read, nobody may commit
    Writing,  // an exclusive transaction: nobody may read or write
  };
  OtherProgram(const std::string& path, Hold hold);
  ~OtherProgram();
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  bool holds() const { return holds_; }
  void release();

 private:
  sqlite3* db_ = nullptr;
  bool holds_ = false;
};

// While it lives, this thread is an ordinary user to the file system even
// when the tests run as root: file permissions bind it (read-only files and
// folders stay read-only). Has no effect for an ordinary user.
class WithoutFileOverrides {
 public:
  WithoutFileOverrides();
  ~WithoutFileOverrides();
  WithoutFileOverrides(const WithoutFileOverrides&) = delete;
  WithoutFileOverrides& operator=(const WithoutFileOverrides&) = delete;

 private:
  unsigned effective_[2] = {0, 0};
  bool changed_ = false;
};

}  // namespace qlx::test
