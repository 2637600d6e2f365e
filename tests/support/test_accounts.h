// Accounts for the root runs among users (Linux, as root): the test process and the programs it
// starts see a user database that also holds the BBS user 4101 ("zavobbs", group 4101 and
// supplementary group 4103 "zavocrew") and a second user 4102 ("zavoother", group 4102). They
// are bind-mounted over /etc/passwd and /etc/group in a mount namespace of the test process
// alone, so that the system's own files are never changed.
#ifndef ZAVO_TESTS_SUPPORT_TEST_ACCOUNTS_H_
#define ZAVO_TESTS_SUPPORT_TEST_ACCOUNTS_H_

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace zavo::testing {

inline constexpr const char* kNoTestAccounts =
    "needs root and a mount namespace: the tests' users are bind-mounted into the user database";

namespace accounts_detail {

// `system_file` with `extra` lines after it, in a new file bind-mounted over it.
inline bool Extend(const std::string& system_file, const std::string& extra) {
  std::ifstream in(system_file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string copy = "/tmp/zavo-accounts." + std::to_string(getpid()) +
                           system_file.substr(system_file.rfind('/') + 1);
  {
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out << text.str() << extra;
    if (!out) return false;
  }
  const bool bound = mount(copy.c_str(), system_file.c_str(), nullptr, MS_BIND, nullptr) == 0;
  std::remove(copy.c_str());
  return bound;
}

inline bool Install() {
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return false;
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return Extend("/etc/passwd",
                "zavobbs:x:4101:4101:BBS:/home/zavobbs:/bin/sh\n"
                "zavoother:x:4102:4102::/home/zavoother:/bin/sh\n") &&
         Extend("/etc/group", "zavobbs:x:4101:\nzavoother:x:4102:\nzavocrew:x:4103:zavobbs\n");
}

}  // namespace accounts_detail

// Whether the accounts are there (set up on the first call).
inline bool HaveTestAccounts() {
  static const bool installed = accounts_detail::Install();
  return installed;
}

inline constexpr uid_t kTestBbsUser = 4101;
inline constexpr uid_t kTestOtherUser = 4102;

// Why a test of root runs on the tests' users' files cannot run here; empty when it can.
inline std::string WhyNoRootRunsAmongUsers() {
  if (geteuid() != 0)
    return "needs root: these tests make files of other users and run zavo as root";
  if (!HaveTestAccounts()) return kNoTestAccounts;
  return {};
}

}  // namespace zavo::testing

#endif  // ZAVO_TESTS_SUPPORT_TEST_ACCOUNTS_H_
