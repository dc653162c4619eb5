#include "support/index_faults.h"

#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qlx::test {

OtherProgram::OtherProgram(const std::string& path, Hold hold) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
  // A read transaction keeps its shared lock until it ends.
  const char* sql =
      hold == Hold::Reading ? "BEGIN; SELECT count(*) FROM sqlite_master;" : "BEGIN EXCLUSIVE;";
  holds_ = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

OtherProgram::~OtherProgram() {
  release();
  sqlite3_close(db_);
}

void OtherProgram::release() {
  if (!holds_) return;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  holds_ = false;
}

namespace {
// The capabilities that let root past file permissions.
constexpr unsigned kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool capabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, data) == 0;
}
}  // namespace

// Capabilities belong to a thread: lowering the effective set here binds
// this thread alone, and the permitted set lets the destructor raise it again.
WithoutFileOverrides::WithoutFileOverrides() {
  __user_cap_data_struct data[2] = {};
  if (!capabilities(data) || (data[0].effective & kOverrides) == 0) return;
  effective_[0] = data[0].effective;
  effective_[1] = data[1].effective;
  data[0].effective &= ~kOverrides;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  changed_ = syscall(SYS_capset, &header, data) == 0;
}

WithoutFileOverrides::~WithoutFileOverrides() {
  if (!changed_) return;
  __user_cap_data_struct data[2] = {};
  if (!capabilities(data)) return;
  data[0].effective = effective_[0];
  data[1].effective = effective_[1];
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  syscall(SYS_capset, &header, data);
}

}  // namespace qlx::test
