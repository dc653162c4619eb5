/*
 * Checks pageAddress, which appends a folder code to a prefix, and requestAddress, which encodes
 * an address taken from a page. A code is percent-encoded except for unreserved characters, "%"
 * included, so it cannot add parameters, fragments or path steps. GBK text made by G is sent as
 * UTF-8. The prefix keeps its address structure and encodes only spaces and non-ASCII, while
 * requestAddress keeps valid %XX escapes and encodes stray "%".
 */
#include <gtest/gtest.h>

#include "support/fakes.h"
#include "workshop/page_address.h"

namespace qlx {
namespace {

using test::G;

TEST(PageAddress, FolderNamesCannotSendTheRequestElsewhere) {
  const std::string prefix = "http://h/sharedfiles/filedetails/?id=";
  const struct {
    std::string code, tail;
  } cases[] = {
      {"123456789", "123456789"},
      {"AZaz-._~", "AZaz-._~"},
      {"a b", "a%20b"},
      {"1#frag", "1%23frag"},
      {"1?id=2", "1%3Fid%3D2"},
      {"1&id=2", "1%26id%3D2"},
      {"1+2", "1%2B2"},
      {"../admin", "..%2Fadmin"},
      {"a\\b", "a%5Cb"},
      {"50%", "50%25"},
      {"%zz", "%25zz"},
      {"%4", "%254"},
      // A folder name is no address: "%41" in it is three characters.
      {"%41b", "%2541b"},
      {"x%2F..", "x%252F.."},
      {G("模组"), "%E6%A8%A1%E7%BB%84"},
      // "丂" is 0x81 0x40 in GBK: its second byte must not pass as "@".
      {G("丂"), "%E4%B8%82"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pageAddress(prefix, c.code), prefix + c.tail) << c.code;
  }
}

TEST(PageAddress, PrefixKeepsItsStructureAndLosesOnlyWhatCannotStandInAnAddress) {
  EXPECT_EQ(pageAddress("http://h/x?a=1&id=", "7"), "http://h/x?a=1&id=7");
  EXPECT_EQ(pageAddress("http://h/a b/?id=", "7"), "http://h/a%20b/?id=7");
  EXPECT_EQ(pageAddress(G("http://h/页/?id="), "7"), "http://h/%E9%A1%B5/?id=7");
  EXPECT_EQ(pageAddress("", "7"), "7");
}

TEST(RequestAddress, KeepsAddressStructureAndEncodesTheRest) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"http://h/ugc/1/AB/?q=1&r=2#x", "http://h/ugc/1/AB/?q=1&r=2#x"},
      {"http://h/a b\t\"<>|{}^`\\", "http://h/a%20b%09%22%3C%3E%7C%7B%7D%5E%60%5C"},
      {"http://h/%2F%zz%", "http://h/%2F%25zz%25"},
      {"http://h/\xE5\x9B\xBE", "http://h/%E5%9B%BE"},  // page bytes are UTF-8 already
  };
  for (const auto& c : cases) EXPECT_EQ(requestAddress(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qlx
